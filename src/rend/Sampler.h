#pragma once

#include <GL/glew.h>

#include <array>
#include <cstdint>

#include "core/Object.h"
#include "rend/RenderState.h"
#include "rend/Texture.h"

namespace tyx::rend {

enum class SamplerCompareMode : uint8_t { CompareRefToTexture, None };

struct SamplerState {
    TextureFilter magFilter = TextureFilter::Linear;
    TextureFilter minFilter = TextureFilter::Linear;
    TextureWrap wrapS = TextureWrap::Repeat;
    TextureWrap wrapT = TextureWrap::Repeat;
    TextureWrap wrapR = TextureWrap::Repeat;
    SamplerCompareMode compareMode = SamplerCompareMode::None;
    CompareFunc compareFunc = CompareFunc::LessEqual;
    float minLod = -1000.0f;
    float maxLod = 1000.0f;
    float lodBias = 0.0f;
    std::array<float, 4> borderColor{0.0f, 0.0f, 0.0f, 0.0f};

    bool operator==(const SamplerState&) const = default;
};

// A GL sampler object: sampling parameters bound to a texture unit, taking
// precedence over the texture's own.
class Sampler : public core::Object {
public:
    ~Sampler() override;

    // glGenSamplers and the current state. Returns whether a name exists.
    bool initiate();
    void terminate();
    void setSamplerState(const SamplerState& state);
    void bind(GLuint unit);
    void unbind(GLuint unit);

    GLuint glName() const { return glName_; }
    const SamplerState& state() const { return state_; }

private:
    GLuint glName_ = 0;
    SamplerState state_;
};

} // namespace tyx::rend
