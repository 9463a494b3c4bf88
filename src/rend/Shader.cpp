/*
 * Builds shader stages from source text and compiles them into GL shader objects.
 * ShaderLoader::preprocess rewrites the first version line to the configured version plus a
 * preamble, then splices include files read from includeDirectory until no directive remains.
 * loadFromBuffer runs that step, optionally writes the result to dumpDirectory, and returns a new
 * Shader that holds both the given text and the processed text. Shader::compile later turns the
 * processed text into a GL object, logging any info log, and destroy releases it.
 */
#include "rend/Shader.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "core/Log.h"
#include "rend/DeviceError.h"
#include "rend/TextureLoader.h"

namespace tyx::rend {

namespace {

constexpr const char* sourceName = "rend\\Shader";

// Indexed by ShaderStage; toGL and stageExtension fall back to the vertex entries for out-of-range
// values.
constexpr GLenum stageTypes[] = {GL_VERTEX_SHADER,       GL_FRAGMENT_SHADER,        GL_GEOMETRY_SHADER,
                                 GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER, GL_COMPUTE_SHADER};
constexpr const char* stageExtensions[] = {"vert", "frag", "geom", "tess", "eval", "comp"};
// Indexed by ShaderLoader::versionIndex through versionLine; each line ends in a newline.
constexpr const char* versionLines[] = {"#version 330 core\n", "#version 400 core\n", "#version 410 core\n",
                                        "#version 420 core\n", "#version 430 core\n", "#version 440 core\n",
                                        "#version 450 core\n", "#version 460 core\n"};

// Preprocessed sources beyond this are refused (include fan-out).
constexpr size_t maxSourceBytes = size_t(16) << 20;

// GL counts the terminating null in the log length, so a length of 0 or 1 means there is nothing
// to report.
void checkShaderError(GLuint shader, const std::string& name) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    TYX_CHECK_GL("tyx::rend::CheckShaderError");
    if (length < 2) return;
    std::vector<char> text(size_t(length) + 1, '\0');
    glGetShaderInfoLog(shader, length, nullptr, text.data());
    TYX_CHECK_GL("tyx::rend::CheckShaderError");
    core::Log::instance().writeError(sourceName, "tyx::rend::Shader::compile", __LINE__,
                                     name + " " + std::string(text.data()));
}

// An empty file is reported as a failure, the same as a missing one.
bool readWholeFile(const std::string& path, std::string& out) {
    std::ifstream in(normalizePath(path), std::ios::binary);
    if (!in) return false;
    std::ostringstream content;
    content << in.rdbuf();
    out = content.str();
    return !out.empty();
}

} // namespace

GLenum toGL(ShaderStage stage) {
    size_t i = size_t(stage);
    return i < std::size(stageTypes) ? stageTypes[i] : GL_VERTEX_SHADER;
}

const char* stageExtension(ShaderStage stage) {
    size_t i = size_t(stage);
    return i < std::size(stageExtensions) ? stageExtensions[i] : "vert";
}

Shader::Shader(std::string name, std::string source, std::string givenSource, ShaderStage stage)
    : name_(std::move(name)), source_(std::move(source)), givenSource_(std::move(givenSource)), stage_(stage) {}

Shader::~Shader() { destroy(); }

// Any previous GL shader is deleted first, so compiling twice does not keep two names. The info
// log is written even when compilation succeeds.
bool Shader::compile() {
    destroy();
    glName_ = glCreateShader(toGL(stage_));
    TYX_CHECK_GL("tyx::rend::Shader::compile");
    if (glName_ == 0) return false;
    const char* text = source_.c_str();
    glShaderSource(glName_, 1, &text, nullptr);
    glCompileShader(glName_);
    GLint status = GL_FALSE;
    glGetShaderiv(glName_, GL_COMPILE_STATUS, &status);
    TYX_CHECK_GL("tyx::rend::Shader::compile");
    checkShaderError(glName_, name_);
    if (status != GL_TRUE) {
        destroy();
        return false;
    }
    return true;
}

void Shader::destroy() {
    if (glName_ == 0) return;
    glDeleteShader(glName_);
    TYX_CHECK_GL("tyx::rend::Shader::destroy");
    glName_ = 0;
}

// Indices outside 0 to versionCount - 1 take the last line; -1 and 8 both give the "460" line.
const char* ShaderLoader::versionLine(int index) {
    return versionLines[index >= 0 && index < versionCount ? index : versionCount - 1];
}

bool ShaderLoader::preprocess(std::string_view text, std::string_view preamble, std::string& out,
                              std::string& error) const {
    std::string s(text);
    static constexpr std::string_view versionTag = "#version ";
    static constexpr std::string_view includeTag = "#include <";
    // Only the first "#version " is replaced, from the tag up to but not including its newline.
    // "#version 330\nvoid main" becomes the configured line, the preamble, then "\nvoid main".
    // Without a newline after the tag, nothing is replaced.
    if (s.size() > 8) {
        size_t at = s.find(versionTag);
        size_t newline = at == std::string::npos ? at : s.find('\n', at);
        if (newline != std::string::npos)
            s.replace(at, newline - at, std::string(versionLine(versionIndex)) + std::string(preamble));
    }
    // Each splice restarts at the top, so included files may include others.
    for (int count = 0; s.size() >= 10; ++count) {
        // Each search starts at offset 0, so the loop ends only when no directive is left
        // anywhere.
        size_t at = s.find(includeTag);
        if (at == std::string::npos) break;
        // Up to maxIncludes splices succeed; a 65th directive fails here whether or not it forms a
        // cycle.
        if (count == maxIncludes) {
            error = "Too many #include directives (a file includes itself?)";
            return false;
        }
        size_t close = s.find('>', at + includeTag.size());
        if (close == std::string::npos) {
            error = "Unterminated #include <";
            return false;
        }
        std::string name = s.substr(at + includeTag.size(), close - at - includeTag.size());
        std::string content;
        if (!readWholeFile(includeDirectory + name, content)) {
            error = "Unable to read include file " + includeDirectory + name;
            return false;
        }
        // The whole directive through ">" is replaced, and text after it on the same line stays.
        s.replace(at, close + 1 - at, content);
        if (s.size() > maxSourceBytes) {
            error = "Shader source too large after includes";
            return false;
        }
    }
    out = std::move(s);
    return true;
}

Shader* ShaderLoader::loadFromBuffer(const char* text, size_t length, ShaderStage stage,
                                     const std::string& preamble) const {
    if (!text) return nullptr;
    std::string given(text, length);
    std::string source, error;
    if (!preprocess(given, preamble, source, error)) {
        core::Log::instance().writeError(sourceName, "tyx::rend::ShaderLoader::loadFromBuffer", __LINE__, error);
        return nullptr;
    }
    // The dump file is named after the buffer's address and the stage extension. It is written
    // only after preprocessing succeeds, and write failures are not checked.
    if (dumpEnabled) {
        char fileName[64];
        std::snprintf(fileName, sizeof fileName, "/%p.%s", static_cast<const void*>(text), stageExtension(stage));
        std::ofstream(normalizePath(dumpDirectory + fileName), std::ios::binary) << source;
    }
    // The caller receives a raw pointer to a new Shader, not yet compiled.
    return new Shader("<buffer>", std::move(source), std::move(given), stage);
}

// The string's own length is used, so embedded nulls are kept.
Shader* ShaderLoader::loadFromString(const std::string& text, ShaderStage stage, const std::string& preamble) const {
    return loadFromBuffer(text.data(), text.size(), stage, preamble);
}

} // namespace tyx::rend
