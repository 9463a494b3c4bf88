#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/Object.h"
#include "core/Ref.h"
#include "math/Mat3.h"
#include "math/Vec.h"
#include "vg/ColorRamp.h"
#include "vg/Image.h"

namespace tyx::vg {

// The colour source of a fill or stroke: a flat colour, a gradient read from
// a colour ramp, an image pattern, or a gradient times a pattern, each
// optionally tinted (multiplied into `color` instead of into white).
//
// paintType (variant bits of the shader that draws it):
//    0 Color 0x1
//    1 .. 4  linear, radial, conical, spherical gradient   0x2 0x4 0x8 0x10
//    5       pattern                                       0x20
//    6 .. 10 the kinds 1 .. 5 tinted                       | 0x100000
//   11 .. 14 gradients 1 .. 4 times the pattern            | 0x20
//   15 .. 18 the kinds 11 .. 14 tinted                     | 0x100000
// Other values (possible in a file) are kept and streamed but have no
// variant bits: such a paint is not drawn.
class Paint : public core::Object {
public:
    enum TilingMode : uint8_t { Fill = 0, Pad = 1, Repeat = 2, Reflect = 3 };
    enum Gradient : uint8_t { NoGradient = 0, Linear = 1, Radial = 2, Conical = 3, Spherical = 4 };

    static constexpr uint8_t paintTypeCount = 19;
    static constexpr uint32_t tintedBit = 0x100000;
    static constexpr uint32_t patternBit = 0x20;
    static constexpr float defaultRadius = 10.0f;
    static constexpr float minimumRadius = 0.01f;
    // A radial focus stays strictly inside its circle, at most this fraction
    // of the radius from the centre.
    static constexpr float maximumFocus = 0.999f;

    Paint();
    ~Paint() override;

    // A new paint with every field copied; the ramp and the pattern are shared.
    Paint* clone() const;

    // Variant bits of a paintType; 0 for values outside 0 .. 18.
    static uint32_t variantBits(uint8_t paintType);
    // The gradient a paintType reads from its colour ramp, if any.
    static Gradient gradientOf(uint8_t paintType);
    static bool hasPattern(uint8_t paintType) { return variantBits(paintType) & patternBit; }
    static bool isTinted(uint8_t paintType) { return variantBits(paintType) & tintedBit; }

    uint8_t paintType() const { return paintType_; }
    void setPaintType(uint8_t type) { paintType_ = type; }
    uint8_t tilingMode() const { return tilingMode_; }
    void setTilingMode(uint8_t mode) { tilingMode_ = mode; }
    // The wrap mode of the pattern sampler: clamp-to-border (transparent
    // outside) for Fill, clamp-to-edge for Pad, repeat, mirrored repeat for
    // Reflect; values above 3 act as Reflect.
    TextureWrapMode patternWrapMode() const;

    const math::Vec4& color() const { return color_; }
    // Clamps each channel to [0, 1] (NaN to 0) and recomputes the
    // premultiplied colour.
    void setColor(const math::Vec4& color);
    // (r a, g a, b a, a) of `color`.
    const math::Vec4& premultipliedColor() const { return premultipliedColor_; }

    // Linear gradient: from start to end. Radial: centre start, focus end.
    // Conical and spherical: centre start.
    math::Vec2 start() const { return start_; }
    void setStart(math::Vec2 start) { start_ = start; }
    math::Vec2 end() const { return end_; }
    void setEnd(math::Vec2 end) { end_ = end; }
    float radius() const { return radius_; }
    void setRadius(float radius) { radius_ = radius; }
    // Centre, focus and radius of a radial gradient: the radius is raised to
    // at least 0.01 and a focus farther than 0.999 of the radius from the
    // centre is pulled in to that distance along the same direction.
    void setRadialGradient(math::Vec2 centre, math::Vec2 focus, float radius);

    // The five animatable gradient parameters: 0, 1 start; 2, 3 end; 4 radius.
    // Indices outside 0 .. 4 read 0 and write nothing.
    float gradientParameter(int index) const;
    void setGradientParameter(int index, float value);

    // Added to the ramp coordinate of every gradient.
    float rampOffset() const { return rampOffset_; }
    void setRampOffset(float offset) { rampOffset_ = offset; }

    // Stored, streamed and copied; drawing does not apply it.
    const math::Mat3& paintTransform() const { return paintTransform_; }
    void setPaintTransform(const math::Mat3& m) { paintTransform_ = m; }
    // Maps paint space into the pattern image's space.
    const math::Mat3& patternTransform() const { return patternTransform_; }
    void setPatternTransform(const math::Mat3& m) { patternTransform_ = m; }

    // Owned by the paint in streams (written as an object record), shared by
    // clones.
    const core::Ref<ColorRamp>& colorRamp() const { return colorRamp_; }
    void setColorRamp(core::Ref<ColorRamp> ramp) { colorRamp_ = std::move(ramp); }
    // A pointer record in streams: the image lives in the scene's registry.
    const core::Ref<Image>& pattern() const { return pattern_; }
    void setPattern(core::Ref<Image> image) { pattern_ = std::move(image); }

    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;

private:
    template <class Self, class Ar> static bool fields(Self& self, Ar& ar);
    void updatePremultipliedColor();

    uint8_t paintType_ = 0;
    uint8_t tilingMode_ = Fill;
    math::Vec4 color_{0, 0, 0, 1};
    math::Vec4 premultipliedColor_{0, 0, 0, 1};
    math::Vec2 start_;
    math::Vec2 end_;
    float radius_ = defaultRadius;
    float rampOffset_ = 0;
    math::Mat3 paintTransform_;
    math::Mat3 patternTransform_;
    core::Ref<ColorRamp> colorRamp_;
    core::Ref<Image> pattern_;
};

} // namespace tyx::vg
