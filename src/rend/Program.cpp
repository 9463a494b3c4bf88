/*
 * Builds GL shader programs from per-stage shader slots and checks which stage combinations are
 * allowed. It links with optional transform feedback and records active uniforms, samplers,
 * attributes, uniform blocks and atomic counter buffers for lookup by name. compile runs
 * validateInputState, attachStages, linking, populateMaps and glValidateProgram in that order. A
 * failure after the program exists logs its info log and deletes it, leaving glName at 0. Sampler
 * units and block bindings are assigned during populateMaps, so lookups mean something only after
 * a successful compile. A ProgramManager in a static Ref slot keeps named programs and keyed
 * variants.
 */
#include "rend/Program.h"

#include <algorithm>

#include "core/Log.h"
#include "rend/DeviceError.h"

namespace tyx::rend {

// Each name's index is the bit populateMaps sets in knownUniforms_ when the program has an active
// uniform of that name, so reordering the array changes which bit means which matrix.
const char* const wellKnownUniformNames[wellKnownUniformCount] = {"ProjectionMatrix",
                                                                  "ProjectionMatrixInverse",
                                                                  "ModelViewMatrix",
                                                                  "ModelViewMatrixInverse",
                                                                  "ModelViewProjectionMatrix",
                                                                  "ModelViewProjectionMatrixInverse",
                                                                  "ViewMatrix",
                                                                  "ViewMatrixInverse",
                                                                  "TextureMatrix",
                                                                  "WorldMatrix",
                                                                  "ShadowMatrix",
                                                                  "NormalMatrix",
                                                                  "NormalMatrixInverse",
                                                                  "WorldNormalMatrix",
                                                                  "ViewNormalMatrix"};

namespace {

constexpr const char* sourceName = "rend\\Program";

core::Ref<ProgramManager>& programManager() {
    static core::Ref<ProgramManager> manager;
    return manager;
}

void logFailure(const char* operation, int line, const std::string& message) {
    core::Log::instance().writeError(sourceName, operation, line, message);
}

// Each feature counts as present through its core GL version or its ARB extension. These read
// GLEW's flags, so GLEW must be initialised first.
bool tessellationSupported() { return GLEW_VERSION_4_0 || GLEW_ARB_tessellation_shader; }
bool computeSupported() { return GLEW_VERSION_4_3 || GLEW_ARB_compute_shader; }
bool atomicCountersSupported() { return GLEW_VERSION_4_2 || GLEW_ARB_shader_atomic_counters; }

} // namespace

// Splits a GL type into its scalar type and component count: GL_FLOAT_MAT3 gives GL_FLOAT with 9,
// and GL_FLOAT_MAT2x3 gives GL_FLOAT with 6. Atomic counters count as unsigned int. Unlisted types
// come back unchanged, with the caller's size as the count.
TypeComponents typeComponents(GLenum type, int32_t size) {
    switch (type) {
    case GL_INT: return {GL_INT, 1};
    case GL_UNSIGNED_INT:
    case GL_UNSIGNED_INT_ATOMIC_COUNTER: return {GL_UNSIGNED_INT, 1};
    case GL_FLOAT: return {GL_FLOAT, 1};
    case GL_DOUBLE: return {GL_DOUBLE, 1};
    case GL_FLOAT_VEC2: return {GL_FLOAT, 2};
    case GL_FLOAT_VEC3: return {GL_FLOAT, 3};
    case GL_FLOAT_VEC4: return {GL_FLOAT, 4};
    case GL_INT_VEC2: return {GL_INT, 2};
    case GL_INT_VEC3: return {GL_INT, 3};
    case GL_INT_VEC4: return {GL_INT, 4};
    case GL_UNSIGNED_INT_VEC2: return {GL_UNSIGNED_INT, 2};
    case GL_UNSIGNED_INT_VEC3: return {GL_UNSIGNED_INT, 3};
    case GL_UNSIGNED_INT_VEC4: return {GL_UNSIGNED_INT, 4};
    case GL_BOOL: return {GL_BOOL, 1};
    case GL_BOOL_VEC2: return {GL_BOOL, 2};
    case GL_BOOL_VEC3: return {GL_BOOL, 3};
    case GL_BOOL_VEC4: return {GL_BOOL, 4};
    case GL_DOUBLE_VEC2: return {GL_DOUBLE, 2};
    case GL_DOUBLE_VEC3: return {GL_DOUBLE, 3};
    case GL_DOUBLE_VEC4: return {GL_DOUBLE, 4};
    case GL_FLOAT_MAT2: return {GL_FLOAT, 4};
    case GL_FLOAT_MAT3: return {GL_FLOAT, 9};
    case GL_FLOAT_MAT4: return {GL_FLOAT, 16};
    case GL_FLOAT_MAT2x3:
    case GL_FLOAT_MAT3x2: return {GL_FLOAT, 6};
    case GL_FLOAT_MAT2x4:
    case GL_FLOAT_MAT4x2: return {GL_FLOAT, 8};
    case GL_FLOAT_MAT3x4:
    case GL_FLOAT_MAT4x3: return {GL_FLOAT, 12};
    case GL_DOUBLE_MAT2: return {GL_DOUBLE, 4};
    case GL_DOUBLE_MAT3: return {GL_DOUBLE, 9};
    case GL_DOUBLE_MAT4: return {GL_DOUBLE, 16};
    case GL_DOUBLE_MAT2x3:
    case GL_DOUBLE_MAT3x2: return {GL_DOUBLE, 6};
    case GL_DOUBLE_MAT2x4:
    case GL_DOUBLE_MAT4x2: return {GL_DOUBLE, 8};
    case GL_DOUBLE_MAT3x4:
    case GL_DOUBLE_MAT4x3: return {GL_DOUBLE, 12};
    default: return {type, size};
    }
}

// True for the sampler and image types listed here, which populateUniforms sends to texture units
// instead of the uniform table.
bool isSamplerOrImageType(GLenum type) {
    switch (type) {
    case GL_SAMPLER_1D:
    case GL_SAMPLER_2D:
    case GL_SAMPLER_3D:
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_1D_SHADOW:
    case GL_SAMPLER_2D_SHADOW:
    case GL_SAMPLER_1D_ARRAY:
    case GL_SAMPLER_2D_ARRAY:
    case GL_SAMPLER_1D_ARRAY_SHADOW:
    case GL_SAMPLER_2D_ARRAY_SHADOW:
    case GL_SAMPLER_2D_MULTISAMPLE:
    case GL_SAMPLER_2D_MULTISAMPLE_ARRAY:
    case GL_SAMPLER_CUBE_SHADOW:
    case GL_SAMPLER_BUFFER:
    case GL_SAMPLER_2D_RECT:
    case GL_SAMPLER_2D_RECT_SHADOW:
    case GL_SAMPLER_CUBE_MAP_ARRAY:
    case GL_SAMPLER_CUBE_MAP_ARRAY_SHADOW:
    case GL_INT_SAMPLER_1D:
    case GL_INT_SAMPLER_2D:
    case GL_INT_SAMPLER_3D:
    case GL_INT_SAMPLER_CUBE:
    case GL_INT_SAMPLER_1D_ARRAY:
    case GL_INT_SAMPLER_2D_ARRAY:
    case GL_INT_SAMPLER_2D_MULTISAMPLE:
    case GL_INT_SAMPLER_2D_MULTISAMPLE_ARRAY:
    case GL_INT_SAMPLER_BUFFER:
    case GL_INT_SAMPLER_2D_RECT:
    case GL_INT_SAMPLER_CUBE_MAP_ARRAY:
    case GL_UNSIGNED_INT_SAMPLER_1D:
    case GL_UNSIGNED_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_3D:
    case GL_UNSIGNED_INT_SAMPLER_CUBE:
    case GL_UNSIGNED_INT_SAMPLER_1D_ARRAY:
    case GL_UNSIGNED_INT_SAMPLER_2D_ARRAY:
    case GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE:
    case GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE_ARRAY:
    case GL_UNSIGNED_INT_SAMPLER_BUFFER:
    case GL_UNSIGNED_INT_SAMPLER_2D_RECT:
    case GL_UNSIGNED_INT_SAMPLER_CUBE_MAP_ARRAY:
    case GL_IMAGE_1D:
    case GL_IMAGE_2D:
    case GL_IMAGE_3D:
    case GL_IMAGE_2D_RECT:
    case GL_IMAGE_CUBE:
    case GL_IMAGE_BUFFER:
    case GL_IMAGE_1D_ARRAY:
    case GL_IMAGE_2D_ARRAY:
    case GL_IMAGE_CUBE_MAP_ARRAY:
    case GL_IMAGE_2D_MULTISAMPLE:
    case GL_IMAGE_2D_MULTISAMPLE_ARRAY:
    case GL_INT_IMAGE_1D:
    case GL_INT_IMAGE_2D:
    case GL_INT_IMAGE_3D:
    case GL_INT_IMAGE_2D_RECT:
    case GL_INT_IMAGE_CUBE:
    case GL_INT_IMAGE_BUFFER:
    case GL_INT_IMAGE_1D_ARRAY:
    case GL_INT_IMAGE_2D_ARRAY:
    case GL_INT_IMAGE_CUBE_MAP_ARRAY:
    case GL_INT_IMAGE_2D_MULTISAMPLE:
    case GL_INT_IMAGE_2D_MULTISAMPLE_ARRAY:
    case GL_UNSIGNED_INT_IMAGE_1D:
    case GL_UNSIGNED_INT_IMAGE_2D:
    case GL_UNSIGNED_INT_IMAGE_3D:
    case GL_UNSIGNED_INT_IMAGE_2D_RECT:
    case GL_UNSIGNED_INT_IMAGE_CUBE:
    case GL_UNSIGNED_INT_IMAGE_BUFFER:
    case GL_UNSIGNED_INT_IMAGE_1D_ARRAY:
    case GL_UNSIGNED_INT_IMAGE_2D_ARRAY:
    case GL_UNSIGNED_INT_IMAGE_CUBE_MAP_ARRAY:
    case GL_UNSIGNED_INT_IMAGE_2D_MULTISAMPLE:
    case GL_UNSIGNED_INT_IMAGE_2D_MULTISAMPLE_ARRAY: return true;
    default: return false;
    }
}

// Returns the smallest power of two, starting at 8, that is at least twice the count: 3 gives 8, 5
// gives 16 and 20 gives 64, so each table is at most half full.
size_t tableCapacityFor(size_t count) {
    size_t capacity = 8;
    while (capacity < 2 * count)
        capacity *= 2;
    return capacity;
}

Program::~Program() { destroy(); }

bool Program::setShader(Shader* shader) {
    if (!shader) return false;
    // One shader per stage: a second shader for the same stage replaces the first.
    shaders_[size_t(shader->stage())] = shader;
    return true;
}

bool Program::validateInputState() const {
    const char* op = "tyx::rend::Program::validateInputState";
    auto has = [this](ShaderStage stage) { return !shaders_[size_t(stage)].empty(); };
    bool vertex = has(ShaderStage::Vertex), fragment = has(ShaderStage::Fragment);
    bool geometry = has(ShaderStage::Geometry), control = has(ShaderStage::TessControl);
    bool evaluation = has(ShaderStage::TessEvaluation), compute = has(ShaderStage::Compute);
    // A vertex shader needs a later stage to rasterise: fragment, geometry, or a full tessellation
    // pair.
    bool rasterStage = fragment || geometry || (control && evaluation);
    if ((control || evaluation) && !tessellationSupported()) {
        logFailure(op, __LINE__, "This version of OpenGL does not support tesselation shaders");
        return false;
    }
    if (compute && !computeSupported()) {
        logFailure(op, __LINE__, "This version of OpenGL does not support compute shaders");
        return false;
    }
    // The checks run in a fixed order: feature support, then the vertex path, then the compute
    // path, so each failure logs the first rule broken. Example: vertex plus a tessellation
    // control shader alone fails here for lacking a raster stage.
    if (vertex && !compute) {
        if (rasterStage) return true;
        logFailure(op, __LINE__,
                   "You need to supply geometry, tesselation and/or fragment shader to have a valid shader");
        return false;
    }
    if (vertex && compute) {
        logFailure(op, __LINE__, "You need to supply either a vertex shader or a compute shader");
        return false;
    }
    // Without a vertex shader only a compute-only program is valid, and a program with no shaders
    // at all is logged here.
    if (!compute) {
        logFailure(op, __LINE__, "You need to supply shader objects before compiling");
        return false;
    }
    if (rasterStage) {
        logFailure(op, __LINE__,
                   "You cannot supply geometry, tesselation and/or fragment shader with a compute shader");
        return false;
    }
    return true;
}

bool Program::compileAndAttach(ShaderStage stage) {
    Shader* s = shaders_[size_t(stage)].get();
    // An empty slot is not a failure.
    if (!s) return true;
    // A shader that fails to compile is not attached, and the caller stops at once.
    if (!s->compile()) return false;
    glAttachShader(glName_, s->glName());
    TYX_CHECK_GL("tyx::rend::Program::compile");
    return true;
}

bool Program::fail(bool discardEnabled) {
    // Rasterizer discard was enabled for transform feedback. It must be turned off here, or later
    // draws would produce nothing.
    if (discardEnabled) glDisable(GL_RASTERIZER_DISCARD);
    // The info log is read before destroy, because destroy deletes the program and zeroes glName_.
    checkObjectError(__LINE__);
    destroy();
    return false;
}

bool Program::attachStages() {
    glName_ = glCreateProgram();
    TYX_CHECK_GL("tyx::rend::Program::compile");
    // glCreateProgram returns 0 on failure, and nothing is attached in that case.
    if (glName_ == 0) return false;
    for (ShaderStage stage : {ShaderStage::Vertex, ShaderStage::Fragment, ShaderStage::Geometry})
        if (!compileAndAttach(stage)) return false;
    bool control = !shaders_[size_t(ShaderStage::TessControl)].empty();
    bool evaluation = !shaders_[size_t(ShaderStage::TessEvaluation)].empty();
    // Tessellation stages come as a pair. A lone stage fails after the vertex, fragment and
    // geometry shaders were already attached, and compile's destroy cleans up.
    if (evaluation && !control) {
        logFailure("tyx::rend::Program::compile", __LINE__, "You need to supply a tesselation control shader");
        return false;
    }
    if (control && !evaluation) {
        logFailure("tyx::rend::Program::compile", __LINE__, "You need to supply a tesselation evaluation shader");
        return false;
    }
    return compileAndAttach(ShaderStage::TessControl) && compileAndAttach(ShaderStage::TessEvaluation) &&
           compileAndAttach(ShaderStage::Compute);
}

bool Program::compile() {
    // Validation runs before destroy, so a rejected shader set leaves the previous GL program in
    // place.
    if (!validateInputState()) return false;
    destroy();
    if (!attachStages()) {
        destroy();
        return false;
    }

    bool discard = !feedbackVaryings_.empty();
    if (discard) {
        std::vector<const char*> names;
        for (const std::string& n : feedbackVaryings_)
            names.push_back(n.c_str());
        // Varyings must be named before linking. The c_str pointers stay valid because
        // feedbackVaryings_ is not touched until the call returns.
        glTransformFeedbackVaryings(glName_, GLsizei(names.size()), names.data(),
                                    feedbackMode_ == FeedbackMode::Separate ? GL_SEPARATE_ATTRIBS
                                                                            : GL_INTERLEAVED_ATTRIBS);
        // Discard is enabled across link and validation, and each exit after this point turns it
        // off again, through fail or the disable after validation.
        glEnable(GL_RASTERIZER_DISCARD);
        TYX_CHECK_GL("tyx::rend::Program::transformFeedbackVaryings");
    }
    glLinkProgram(glName_);
    GLint linked = GL_FALSE;
    glGetProgramiv(glName_, GL_LINK_STATUS, &linked);
    TYX_CHECK_GL("tyx::rend::Program::compile");
    // populateMaps runs before glValidateProgram, so validation sees the sampler units assigned
    // there.
    if (linked != GL_TRUE || !populateMaps()) return fail(discard);

    glValidateProgram(glName_);
    GLint valid = GL_FALSE;
    glGetProgramiv(glName_, GL_VALIDATE_STATUS, &valid);
    TYX_CHECK_GL("tyx::rend::Program::compile");
    if (discard) glDisable(GL_RASTERIZER_DISCARD);
    checkObjectError(__LINE__);
    // The info log is logged whenever it has text, so link or validation messages can appear even
    // when compile succeeds.
    if (valid == GL_TRUE) return true;
    destroy();
    return false;
}

void Program::checkObjectError(int line) {
    if (glName_ == 0) return;
    GLint length = 0;
    glGetProgramiv(glName_, GL_INFO_LOG_LENGTH, &length);
    TYX_CHECK_GL("tyx::rend::CheckObjectError");
    // A length below 2 means at most the terminating null, so an empty log is not reported.
    if (length < 2) return;
    std::vector<char> text(size_t(length) + 1, '\0');
    glGetProgramInfoLog(glName_, length, nullptr, text.data());
    TYX_CHECK_GL("tyx::rend::CheckObjectError");
    logFailure("tyx::rend::Program::compile", line, name_ + " " + std::string(text.data()));
}

bool Program::populateMaps() {
    if (glIsProgram(glName_) != GL_TRUE) return false;
    // Sampler units are set by the program's name, not with the program in
    // use: programs are built mid-frame, and the device skips binding a
    // program it believes is still bound.
    populateUniforms();
    if (!populateAttributes() || !populateUniformBlocks()) return false;
    // Bit i is set when wellKnownUniformNames[i] is an active uniform, using bits 0 to 14 for the
    // fifteen names.
    knownUniforms_ = 0;
    for (int i = 0; i < wellKnownUniformCount; ++i)
        if (findUniform(wellKnownUniformNames[i])) knownUniforms_ |= 1u << i;
    return true;
}

void Program::populateUniforms() {
    GLint count = 0, maxLength = 0;
    glGetProgramiv(glName_, GL_ACTIVE_UNIFORMS, &count);
    glGetProgramiv(glName_, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
    TYX_CHECK_GL("tyx::rend::Program::populateMaps");
    // Both tables are sized from the total uniform count, since any uniform may turn out to be
    // either kind.
    samplers_.resize(tableCapacityFor(size_t(std::max(count, 0))));
    uniforms_.resize(tableCapacityFor(size_t(std::max(count, 0))));
    // At least 32 characters plus a null, even when GL reports a zero maximum length.
    std::vector<char> buffer(size_t(std::max(maxLength, 32)) + 1, '\0');
    for (GLint i = 0; i < count; ++i) {
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(glName_, GLuint(i), GLsizei(buffer.size() - 1), nullptr, &size, &type, buffer.data());
        TYX_CHECK_GL("tyx::rend::Program::populateMaps");
        std::string name(buffer.data());
        // Array uniforms are reported as name[0], and cutting at the bracket stores them under the
        // bare name, so lookups by plain name find them.
        if (size_t bracket = name.find("[0]"); bracket != std::string::npos) name.resize(bracket);
        uint64_t hash = core::hashName(name);
        if (isSamplerOrImageType(type)) {
            // The first entry under a name wins, and later duplicates are skipped.
            if (samplers_.find(hash)) continue;
            GLint location = glGetUniformLocation(glName_, name.c_str());
            // The sampler's unit is the table's size() taken before this sampler is inserted.
            auto unit = int32_t(samplers_.size());
            glProgramUniform1i(glName_, location, unit);
            TYX_CHECK_GL("tyx::rend::Program::populateMaps");
            samplers_.insert(hash, name, SamplerInfo{unit, int32_t(type)});
            continue;
        }
        if (uniforms_.find(hash)) continue;
        GLint location = glGetUniformLocation(glName_, name.c_str());
        GLuint index = GLuint(i);
        GLint blockIndex = -1, offset = -1;
        glGetActiveUniformsiv(glName_, 1, &index, GL_UNIFORM_BLOCK_INDEX, &blockIndex);
        glGetActiveUniformsiv(glName_, 1, &index, GL_UNIFORM_OFFSET, &offset);
        TYX_CHECK_GL("tyx::rend::Program::populateMaps");
        UniformInfo info{location, int32_t(type), size, -1};
        // Uniforms inside a block have no location of their own. For them, location holds the byte
        // offset within the block and blockIndex names the block, while default-block uniforms
        // keep their real location and blockIndex -1.
        if (blockIndex >= 0 && offset >= 0) {
            info.location = offset;
            info.blockIndex = blockIndex;
        }
        uniforms_.insert(hash, name, info);
    }
    atomicCounterBuffers_.clear();
    // Without atomic counter support the buffer list stays empty.
    if (!atomicCountersSupported()) return;
    GLint buffers = 0;
    glGetProgramiv(glName_, GL_ACTIVE_ATOMIC_COUNTER_BUFFERS, &buffers);
    for (GLint b = 0; b < buffers; ++b) {
        AtomicCounterBufferInfo info;
        glGetActiveAtomicCounterBufferiv(glName_, GLuint(b), GL_ATOMIC_COUNTER_BUFFER_BINDING, &info.binding);
        glGetActiveAtomicCounterBufferiv(glName_, GLuint(b), GL_ATOMIC_COUNTER_BUFFER_DATA_SIZE, &info.dataSize);
        glGetActiveAtomicCounterBufferiv(glName_, GLuint(b), GL_ATOMIC_COUNTER_BUFFER_ACTIVE_ATOMIC_COUNTERS,
                                         &info.activeCounters);
        atomicCounterBuffers_.push_back(info);
    }
    TYX_CHECK_GL("tyx::rend::Program::populateMaps");
}

bool Program::populateAttributes() {
    GLint count = 0, maxLength = 0;
    glGetProgramiv(glName_, GL_ACTIVE_ATTRIBUTES, &count);
    glGetProgramiv(glName_, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength);
    TYX_CHECK_GL("tyx::rend::Program::populateMaps");
    attributes_.resize(tableCapacityFor(size_t(std::max(count, 0))));
    std::vector<char> buffer(size_t(std::max(maxLength, 32)) + 1, '\0');
    for (GLint i = 0; i < count; ++i) {
        GLint size = 0;
        GLenum type = 0;
        glGetActiveAttrib(glName_, GLuint(i), GLsizei(buffer.size() - 1), nullptr, &size, &type, buffer.data());
        std::string name(buffer.data());
        // gl_InstanceID is a built-in input, not one the vertex layout feeds, so it is left out of
        // the table.
        if (name == "gl_InstanceID") continue;
        // The stored scalar type and component count come from typeComponents: a vec3 input is
        // stored as GL_FLOAT with 3.
        TypeComponents tc = typeComponents(type, size);
        GLint location = glGetAttribLocation(glName_, name.c_str());
        TYX_CHECK_GL("tyx::rend::Program::populateMaps");
        attributes_.insert(core::hashName(name), name,
                           AttributeInfo{location, tc.scalarType, tc.components, int32_t(type)});
    }
    return true;
}

bool Program::populateUniformBlocks() {
    GLint count = 0, maxLength = 0;
    glGetProgramiv(glName_, GL_ACTIVE_UNIFORM_BLOCKS, &count);
    glGetProgramiv(glName_, GL_ACTIVE_UNIFORM_BLOCK_MAX_NAME_LENGTH, &maxLength);
    TYX_CHECK_GL("tyx::rend::Program::populateMaps");
    if (count <= 0) return true;
    uniformBlocks_.resize(tableCapacityFor(size_t(count)));
    std::vector<char> buffer(size_t(std::max(maxLength, 32)) + 1, '\0');
    for (GLint i = 0; i < count; ++i) {
        glGetActiveUniformBlockName(glName_, GLuint(i), GLsizei(buffer.size() - 1), nullptr, buffer.data());
        GLint dataSize = 0;
        glGetActiveUniformBlockiv(glName_, GLuint(i), GL_UNIFORM_BLOCK_DATA_SIZE, &dataSize);
        GLuint index = glGetUniformBlockIndex(glName_, buffer.data());
        // Each block is bound to the binding point equal to its own index, so block 2 reads from
        // uniform buffer binding 2.
        glUniformBlockBinding(glName_, index, index);
        TYX_CHECK_GL("tyx::rend::Program::populateMaps");
        std::string name(buffer.data());
        uniformBlocks_.insert(core::hashName(name), name, UniformBlockInfo{int32_t(index), dataSize});
    }
    return true;
}

void Program::destroy() {
    if (glName_ == 0) return;
    glDeleteProgram(glName_);
    TYX_CHECK_GL("tyx::rend::Program::destroy");
    glName_ = 0;
}

void Program::bind() {
    // After a failed compile glName_ is 0, and binding 0 leaves no program in use.
    glUseProgram(glName_);
    TYX_CHECK_GL("tyx::rend::Program::bind");
}

void Program::unbind() {
    // Sampler objects are unbound from each recorded unit before the program, so later texture use
    // on those units falls back to the textures' own sampling state.
    for (auto& [sampler, unit] : samplerBindings_) {
        glBindSampler(GLuint(unit), 0);
        TYX_CHECK_GL("tyx::rend::Program::unbind");
    }
    glUseProgram(0);
    TYX_CHECK_GL("tyx::rend::Program::unbind");
}

// Lookups hash the name the same way populateMaps did when inserting, and a name not active in the
// last compile gives null.
const Program::UniformInfo* Program::findUniform(std::string_view name) const {
    return uniforms_.find(core::hashName(name));
}
const Program::SamplerInfo* Program::findSampler(std::string_view name) const {
    return samplers_.find(core::hashName(name));
}
const Program::AttributeInfo* Program::findAttribute(VertexSemantic semantic) const {
    // Goes through semanticName, so it finds an attribute only when the shader input carries
    // exactly that name.
    return attributes_.find(core::hashName(semanticName(semantic)));
}
const Program::AttributeInfo* Program::findAttribute(std::string_view name) const {
    return attributes_.find(core::hashName(name));
}
const Program::UniformBlockInfo* Program::findUniformBlock(std::string_view name) const {
    return uniformBlocks_.find(core::hashName(name));
}

void Program::setUniform1f(GLint location, float x) {
    glUniform1f(location, x);
    // Passing name_ as the detail adds the program's name under any logged error.
    CheckGLError(sourceName, "tyx::rend::Program::setUniform1f", __LINE__, name_);
}
void Program::setUniform2f(GLint location, float x, float y) {
    glUniform2f(location, x, y);
    CheckGLError(sourceName, "tyx::rend::Program::setUniform2f", __LINE__, name_);
}
void Program::setUniform2fv(GLint location, GLsizei count, const float* values) {
    glUniform2fv(location, count, values);
    CheckGLError(sourceName, "tyx::rend::Program::setUniform2fv", __LINE__, name_);
}
void Program::setUniform4fv(GLint location, GLsizei count, const float* values) {
    glUniform4fv(location, count, values);
    CheckGLError(sourceName, "tyx::rend::Program::setUniform4fv", __LINE__, name_);
}
void Program::setUniformMatrix3fv(GLint location, GLsizei count, const float* rowMajor) {
    // GL_TRUE makes GL transpose, so callers pass row-major matrices.
    glUniformMatrix3fv(location, count, GL_TRUE, rowMajor);
    CheckGLError(sourceName, "tyx::rend::Program::setUniformMatrix3fv", __LINE__, name_);
}
void Program::setUniformMatrix4fv(GLint location, GLsizei count, const float* rowMajor) {
    glUniformMatrix4fv(location, count, GL_TRUE, rowMajor);
    CheckGLError(sourceName, "tyx::rend::Program::setUniformMatrix4fv", __LINE__, name_);
}

void Program::addSamplerBinding(Sampler* sampler, int32_t unit) {
    // A null sampler is ignored, and each binding keeps a Ref to its sampler together with the
    // unit that unbind clears.
    if (sampler) samplerBindings_.emplace_back(core::Ref<Sampler>(sampler), unit);
}

void Program::setFeedbackVaryings(std::vector<std::string> names, FeedbackMode mode) {
    // Takes effect only at the next compile, which passes these names to GL before linking.
    feedbackVaryings_ = std::move(names);
    feedbackMode_ = mode;
}

ProgramManager* ProgramManager::instance() { return programManager().get(); }
void ProgramManager::install(ProgramManager* manager) { programManager() = manager; }

bool ProgramManager::insert(Program* program) {
    // Program names and variant keys live in separate tables, so a variant key may equal a program
    // name, and a duplicate in either table fails without storing.
    if (!program || find(program->name())) return false;
    return programs_.insert(core::hashName(program->name()), program->name(), core::Ref<Program>(program)) != nullptr;
}
Program* ProgramManager::find(const std::string& name) {
    auto* ref = programs_.find(core::hashName(name));
    return ref ? ref->get() : nullptr;
}
bool ProgramManager::insertVariant(const std::string& key, Program* program) {
    if (!program || findVariant(key)) return false;
    return variants_.insert(core::hashName(key), key, core::Ref<Program>(program)) != nullptr;
}
Program* ProgramManager::findVariant(const std::string& key) {
    auto* ref = variants_.find(core::hashName(key));
    return ref ? ref->get() : nullptr;
}

} // namespace tyx::rend
