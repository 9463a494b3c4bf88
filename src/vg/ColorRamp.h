#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <type_traits>
#include <vector>

#include "core/Object.h"
#include "core/Ref.h"
#include "math/Vec.h"
#include "vg/ImageTexture.h"

namespace tyx::vg {

// One gradient stop. Streamed as five floats: r, g, b, a, offset.
struct ColorStop {
    math::Vec4 color; // straight (not premultiplied) colour
    float offset = 0; // position along the gradient, [0, 1] once baked

    bool operator==(const ColorStop&) const = default;
};

template <class Ar, class S>
requires std::is_same_v<std::remove_const_t<S>, ColorStop>
bool fields(Ar& ar, S& stop) { return ar(stop.color, stop.offset); }

// The stops of a gradient and their 512 x 1 RGBA8 texture.
//
// The stops are kept as set or read; baking works on a clamped, sorted copy
// and writes the CPU pixel buffer that the texture is filled from. Every
// change raises rampDirty; the next bind() bakes and uploads again.
class ColorRamp : public core::Object {
public:
    static constexpr int texelCount = 512;
    static constexpr size_t pixelByteCount = texelCount * 4;

    // How the gradient continues outside [0, 1] (values above 2 act as Reflect).
    enum SpreadMode : uint8_t { Pad = 0, Repeat = 1, Reflect = 2 };
    // rampFilter value that selects linear filtering; any other is nearest.
    static constexpr uint8_t linearRampFilter = 2;

    ColorRamp();
    ~ColorRamp() override;

    const std::vector<ColorStop>& stops() const { return stops_; }
    void setStops(std::vector<ColorStop> stops);

    uint8_t spreadMode() const { return spreadMode_; }
    void setSpreadMode(uint8_t mode);
    uint8_t rampFilter() const { return rampFilter_; }
    void setRampFilter(uint8_t filter);
    bool premultiplied() const { return premultiplied_; }
    void setPremultiplied(bool premultiplied);

    bool rampDirty() const { return rampDirty_; }

    // Fills the pixel buffer from the stops (see ColorRamp.cpp for the rules).
    // Does not touch rampDirty: that is cleared by the upload in bind().
    void bake();
    // The 2048-byte buffer of the last bake: 512 texels of r, g, b, a bytes.
    // Empty before the first bake.
    std::span<const uint8_t> pixels() const { return pixels_; }

    // The sampler the ramp is drawn with: clamp-to-edge for Pad, repeat for
    // Repeat, mirrored repeat for Reflect and above.
    TextureWrapMode wrapMode() const;
    bool linearFilter() const { return rampFilter_ == linearRampFilter; }

    // The texture upload of the current pixel buffer (bake first).
    TextureUpload textureUpload() const;
    // Makes the texture on first use, bakes and uploads when rampDirty, and
    // returns the texture: null when it cannot be made; after a failed
    // re-upload the old texels, with rampDirty still set for the next try.
    core::Object* bind(TextureUploader& uploader);
    core::Object* texture() const { return texture_.get(); }
    // Whether every texel of the texture is opaque (alpha 255), as last
    // uploaded by bind(): every read of the ramp then has alpha 1, whatever
    // the filter and wrap mode. False before the first upload.
    bool opaque() const { return opaque_; }

    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;

private:
    template <class Self, class Ar> static bool fields(Self& self, Ar& ar);
    bool pixelsOpaque() const;

    core::Ref<core::Object> texture_;
    std::vector<uint8_t> pixels_;
    std::vector<ColorStop> workStops_;
    bool rampDirty_ = false;
    bool opaque_ = false;
    std::vector<ColorStop> stops_;
    uint8_t spreadMode_ = Pad;
    uint8_t rampFilter_ = linearRampFilter;
    bool premultiplied_ = true;
};

} // namespace tyx::vg
