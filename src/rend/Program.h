#pragma once

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/NameTable.h"
#include "core/Object.h"
#include "core/Ref.h"
#include "rend/BufferObject.h"
#include "rend/Sampler.h"
#include "rend/Shader.h"

namespace tyx::rend {

// Uniforms the device can fill automatically; bit i of a program's
// knownUniforms is set when it declares the i-th name.
constexpr int wellKnownUniformCount = 15;
extern const char* const wellKnownUniformNames[wellKnownUniformCount];

// A GL type split into its scalar type and component count (mat3 -> float x 9).
// Types that are not scalars, vectors or matrices come back unchanged with
// the reported size.
struct TypeComponents {
    GLenum scalarType;
    int32_t components;
};
TypeComponents typeComponents(GLenum type, int32_t reportedSize);
// All GL sampler and image uniform types.
bool isSamplerOrImageType(GLenum type);
// The table capacity for `count` items: the next power of two at or above
// twice the count, at least the table's minimum of 8.
size_t tableCapacityFor(size_t count);

// A linked GL program with lookup tables of its active uniforms, samplers,
// attributes and uniform blocks. Locations are read from the tables after
// linking, never from GL.
class Program : public core::Object {
public:
    struct SamplerInfo {
        int32_t unit = 0; // texture unit handed out in active-uniform order
        int32_t type = 0;
    };
    struct UniformInfo {
        int32_t location = -1; // for a member of a uniform block: its byte offset
        int32_t type = 0;
        int32_t arraySize = 0;
        int32_t blockIndex = -1; // -1 for the default block
    };
    struct AttributeInfo {
        int32_t location = -1;
        GLenum componentType = 0;
        int32_t components = 0;
        int32_t type = 0; // as declared
    };
    struct UniformBlockInfo {
        int32_t index = -1; // also the binding point the block is bound to
        int32_t dataSize = 0;
    };
    struct AtomicCounterBufferInfo {
        int32_t binding = 0;
        int32_t dataSize = 0;
        int32_t activeCounters = 0;
    };
    enum class FeedbackMode : uint8_t { Interleaved, Separate };

    explicit Program(std::string name = {}) : name_(std::move(name)) {}
    ~Program() override;

    // Stores the shader in its stage's slot; false for null.
    bool setShader(Shader* shader);
    Shader* shader(ShaderStage stage) const { return shaders_[size_t(stage)].get(); }
    // Checks the stages, compiles and attaches them, links, fills the tables
    // and validates. Failures are logged; glName is then 0.
    bool compile();
    bool validateInputState() const;
    void destroy();

    void bind();
    void unbind();

    const UniformInfo* findUniform(std::string_view name) const;
    const SamplerInfo* findSampler(std::string_view name) const;
    const AttributeInfo* findAttribute(VertexSemantic semantic) const;
    const AttributeInfo* findAttribute(std::string_view name) const;
    const UniformBlockInfo* findUniformBlock(std::string_view name) const;

    // Setters for the bound program; callers skip locations below 0.
    void setUniform1f(GLint location, float x);
    void setUniform2f(GLint location, float x, float y);
    void setUniform2fv(GLint location, GLsizei count, const float* values);
    void setUniform4fv(GLint location, GLsizei count, const float* values);
    void setUniformMatrix3fv(GLint location, GLsizei count, const float* rowMajor);
    void setUniformMatrix4fv(GLint location, GLsizei count, const float* rowMajor);

    // A sampler object bound to `unit` whenever the device binds the program.
    void addSamplerBinding(Sampler* sampler, int32_t unit);
    const std::vector<std::pair<core::Ref<Sampler>, int32_t>>& samplerBindings() const { return samplerBindings_; }
    void setFeedbackVaryings(std::vector<std::string> names, FeedbackMode mode);

    // Calls f(name, AttributeInfo) for every active attribute.
    template <class F> void forEachAttribute(F&& f) const {
        const_cast<core::NameTable<AttributeInfo>&>(attributes_).forEach(f);
    }

    const std::string& name() const { return name_; }
    GLuint glName() const { return glName_; }
    uint32_t knownUniforms() const { return knownUniforms_; }
    const std::vector<AtomicCounterBufferInfo>& atomicCounterBuffers() const { return atomicCounterBuffers_; }

private:
    // Creates the GL program and compiles and attaches every stage present.
    bool attachStages();
    bool compileAndAttach(ShaderStage stage);
    bool populateMaps();
    void populateUniforms();
    bool populateAttributes();
    bool populateUniformBlocks();
    void checkObjectError(int line);
    bool fail(bool discardEnabled);

    std::array<core::Ref<Shader>, shaderStageCount> shaders_{};
    core::NameTable<SamplerInfo> samplers_;
    core::NameTable<UniformInfo> uniforms_;
    core::NameTable<AttributeInfo> attributes_;
    core::NameTable<UniformBlockInfo> uniformBlocks_;
    std::vector<AtomicCounterBufferInfo> atomicCounterBuffers_;
    std::vector<std::pair<core::Ref<Sampler>, int32_t>> samplerBindings_;
    std::vector<std::string> feedbackVaryings_;
    FeedbackMode feedbackMode_ = FeedbackMode::Interleaved;
    std::string name_;
    GLuint glName_ = 0;
    uint32_t knownUniforms_ = 0;
};

// Process-wide store of programs by name, made and released by the device.
class ProgramManager : public core::Object {
public:
    ProgramManager() : programs_(64), variants_(64) {}

    static ProgramManager* instance();
    static void install(ProgramManager* manager);

    bool insert(Program* program);
    Program* find(const std::string& name);
    bool insertVariant(const std::string& key, Program* program);
    Program* findVariant(const std::string& key);

private:
    core::NameTable<core::Ref<Program>> programs_;
    core::NameTable<core::Ref<Program>> variants_;
};

} // namespace tyx::rend
