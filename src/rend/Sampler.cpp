/*
 * Wraps a GL sampler object whose parameters come from a SamplerState kept alongside it. initiate
 * creates the name once and pushes the stored state. setSamplerState both stores a state and
 * writes it to the current name. bind and unbind attach the name, or zero, to a texture unit, and
 * terminate deletes the name and clears it to zero.
 */
#include "rend/Sampler.h"

#include "rend/DeviceError.h"

namespace tyx::rend {

namespace {
constexpr const char* sourceName = "rend\\Sampler";
}

Sampler::~Sampler() { terminate(); }

// Calling it again while a name exists does nothing and returns true. A state set before initiate
// is applied here once the name is created.
bool Sampler::initiate() {
    if (glName_ == 0) {
        glGenSamplers(1, &glName_);
        TYX_CHECK_GL("tyx::rend::Sampler::initiate");
        if (glName_ != 0) setSamplerState(state_);
    }
    return glName_ != 0;
}

void Sampler::terminate() {
    if (glName_ == 0) return;
    glDeleteSamplers(1, &glName_);
    TYX_CHECK_GL("tyx::rend::Sampler::terminate");
    glName_ = 0;
}

// The state is stored before any GL call, and every field is written each time with no comparison
// against the previous state.
void Sampler::setSamplerState(const SamplerState& s) {
    state_ = s;
    glSamplerParameteri(glName_, GL_TEXTURE_MAG_FILTER, GLint(toGL(s.magFilter)));
    glSamplerParameteri(glName_, GL_TEXTURE_MIN_FILTER, GLint(toGL(s.minFilter)));
    glSamplerParameteri(glName_, GL_TEXTURE_WRAP_S, GLint(toGL(s.wrapS)));
    glSamplerParameteri(glName_, GL_TEXTURE_WRAP_T, GLint(toGL(s.wrapT)));
    glSamplerParameteri(glName_, GL_TEXTURE_WRAP_R, GLint(toGL(s.wrapR)));
    glSamplerParameteri(glName_, GL_TEXTURE_COMPARE_MODE,
                        s.compareMode == SamplerCompareMode::CompareRefToTexture ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE);
    glSamplerParameteri(glName_, GL_TEXTURE_COMPARE_FUNC, GLint(toGL(s.compareFunc)));
    glSamplerParameterfv(glName_, GL_TEXTURE_BORDER_COLOR, s.borderColor.data());
    glSamplerParameterf(glName_, GL_TEXTURE_MIN_LOD, s.minLod);
    glSamplerParameterf(glName_, GL_TEXTURE_MAX_LOD, s.maxLod);
    glSamplerParameterf(glName_, GL_TEXTURE_LOD_BIAS, s.lodBias);
    TYX_CHECK_GL("tyx::rend::Sampler::setSamplerState");
}

void Sampler::bind(GLuint unit) {
    glBindSampler(unit, glName_);
    TYX_CHECK_GL("tyx::rend::Sampler::bind");
}

void Sampler::unbind(GLuint unit) {
    glBindSampler(unit, 0);
    TYX_CHECK_GL("tyx::rend::Sampler::unbind");
}

} // namespace tyx::rend
