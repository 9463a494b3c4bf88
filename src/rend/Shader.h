#pragma once

#include <GL/glew.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Object.h"

namespace tyx::rend {

enum class ShaderStage : uint8_t { Vertex, Fragment, Geometry, TessControl, TessEvaluation, Compute };
constexpr int shaderStageCount = 6;
GLenum toGL(ShaderStage stage);
// The loader's dump-file extension: "vert", "frag", "geom", "tess", "eval", "comp".
const char* stageExtension(ShaderStage stage);

// One shader stage: the text given to the loader, the preprocessed text that
// is compiled, and the GL shader object once compiled (by Program::compile).
class Shader : public core::Object {
public:
    Shader(std::string name, std::string source, std::string givenSource, ShaderStage stage);
    ~Shader() override;

    // Creates and compiles the GL shader; the info log, when there is one, goes
    // to the log. On failure the GL shader is deleted and glName stays 0.
    bool compile();
    void destroy();

    const std::string& name() const { return name_; }
    const std::string& source() const { return source_; }
    const std::string& givenSource() const { return givenSource_; }
    ShaderStage stage() const { return stage_; }
    GLuint glName() const { return glName_; }

private:
    std::string name_;
    std::string source_;
    std::string givenSource_;
    ShaderStage stage_;
    GLuint glName_ = 0;
};

// Turns source text into Shaders: the "#version" line is replaced by the
// configured one followed by a preamble, and "#include <name>" directives are
// replaced by the files includeDirectory + name (which may include others).
class ShaderLoader {
public:
    static constexpr int versionCount = 8;
    // An include chain deeper or longer than this is taken as a cycle.
    static constexpr int maxIncludes = 64;

    // The replacement version line for index 0..7 ("#version 330 core\n" ...
    // "#version 460 core\n"); the last one for indices out of range.
    static const char* versionLine(int index);

    // The preprocessed text, or false with `error` set: an "#include <"
    // without a closing ">", an empty or unreadable file, or too many includes.
    bool preprocess(std::string_view text, std::string_view preamble, std::string& out, std::string& error) const;

    // A new shader named "<buffer>" (count 0), or null with a log line.
    Shader* loadFromBuffer(const char* text, size_t length, ShaderStage stage, const std::string& preamble) const;
    Shader* loadFromString(const std::string& text, ShaderStage stage, const std::string& preamble) const;

    std::string includeDirectory;
    std::string dumpDirectory;
    bool dumpEnabled = false;
    int versionIndex = 7;
};

} // namespace tyx::rend
