/*
 * The Paint object: shader variant bits for each paintType taken from a table, the gradient kind
 * and sampler wrap mode derived from them, colour clamping with a premultiplied copy, placement of
 * the radial focus, and streaming in a "PAIN" chunk. setColor and readFromStream both end by
 * refreshing premultipliedColor_, so it always follows color_.
 */
#include "vg/Paint.h"

#include <array>
#include <istream>
#include <ostream>

#include "core/Factory.h"
#include "core/ObjectArchive.h"
#include "io/ChunkHeader.h"

namespace tyx::vg {

class PaintCreator final : public core::CreatorFor<Paint> {};
static PaintCreator paintCreator;

namespace {

constexpr io::ChunkHeader paintHeader("PAIN", 1, 1);

// The table is indexed by paintType. Entry 12 is 0x24, radial 0x4 | pattern 0x20, and entry 16 is
// 0x100024, the same kind with the tint bit.
constexpr std::array<uint32_t, Paint::paintTypeCount> kindBits = {
    0x1,      0x2,  0x4,  0x8,  0x10, 0x20,     0x100002, 0x100004, 0x100008, 0x100010,
    0x100020, 0x22, 0x24, 0x28, 0x30, 0x100022, 0x100024, 0x100028, 0x100030,
};

// NaN becomes 0.
float clamp01(float v) { return v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f; }

} // namespace

Paint::Paint() = default;

Paint::~Paint() = default;

Paint* Paint::clone() const { return new Paint(*this); }

uint32_t Paint::variantBits(uint8_t paintType) { return paintType < paintTypeCount ? kindBits[paintType] : 0; }

Paint::Gradient Paint::gradientOf(uint8_t paintType) {
    // Mask 0x1e keeps only the gradient bits, dropping colour 0x1, pattern 0x20 and the tint bit.
    // Type 16 gives 0x100024 & 0x1e = 0x4, which is Radial. Type 5 gives 0x20 & 0x1e = 0, which is
    // NoGradient, and so does any type outside the table.
    switch (variantBits(paintType) & 0x1e) {
    case 0x2: return Linear;
    case 0x4: return Radial;
    case 0x8: return Conical;
    case 0x10: return Spherical;
    default: return NoGradient;
    }
}

TextureWrapMode Paint::patternWrapMode() const {
    switch (tilingMode_) {
    case Fill: return TextureWrapMode::ClampToBorder;
    case Pad: return TextureWrapMode::ClampToEdge;
    case Repeat: return TextureWrapMode::Repeat;
    default: return TextureWrapMode::MirroredRepeat;
    }
}

void Paint::setColor(const math::Vec4& color) {
    color_ = {clamp01(color.x), clamp01(color.y), clamp01(color.z), clamp01(color.w)};
    updatePremultipliedColor();
}

void Paint::updatePremultipliedColor() {
    premultipliedColor_ = {color_.x * color_.w, color_.y * color_.w, color_.z * color_.w, color_.w};
}

void Paint::setRadialGradient(math::Vec2 centre, math::Vec2 focus, float radius) {
    // radius > minimum is false for NaN, so NaN also takes the minimum.
    const float r = radius > minimumRadius ? radius : minimumRadius; // NaN takes the minimum too
    const math::Vec2 offset = focus - centre;
    const float distance = offset.length();
    start_ = centre;
    // Centre (0, 0), focus (10, 0), radius 5: distance 10 > 4.995, so end = (1, 0) × 4.995 =
    // (4.995, 0). A zero distance never reaches the division, since 0 > 0.999 r is false.
    end_ = distance > maximumFocus * r ? centre + offset / distance * (r * maximumFocus) : focus;
    radius_ = r;
}

float Paint::gradientParameter(int index) const {
    switch (index) {
    case 0: return start_.x;
    case 1: return start_.y;
    case 2: return end_.x;
    case 3: return end_.y;
    case 4: return radius_;
    default: return 0;
    }
}

void Paint::setGradientParameter(int index, float value) {
    switch (index) {
    case 0: start_.x = value; break;
    case 1: start_.y = value; break;
    case 2: end_.x = value; break;
    case 3: end_.y = value; break;
    case 4: radius_ = value; break;
    default: break;
    }
}

template <class Self, class Ar> bool Paint::fields(Self& self, Ar& ar) {
    // The read and write paths share this one field order, so it defines the stream layout.
    return ar.header(paintHeader) && ar(self.paintType_, self.tilingMode_, self.color_) &&
           ar(self.start_, self.end_, self.radius_, self.rampOffset_) &&
           ar(self.paintTransform_, self.patternTransform_) && ar.owned(self.colorRamp_) &&
           ar.optionalPointer(self.pattern_);
}

bool Paint::readFromStream(std::istream& in) {
    core::ObjectReader ar(in);
    // The archive leaves the field of an absent pattern untouched.
    pattern_.reset();
    const bool ok = fields(*this, ar);
    // Streamed colours are taken as they are, without clamping.
    updatePremultipliedColor();
    return ok;
}

bool Paint::writeToStream(std::ostream& out) const {
    core::ObjectWriter ar(out);
    return fields(*this, ar);
}

} // namespace tyx::vg
