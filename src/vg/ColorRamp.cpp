#include "vg/ColorRamp.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>

#include "core/Factory.h"
#include "core/Log.h"
#include "core/ObjectArchive.h"
#include "io/ChunkHeader.h"

namespace tyx::vg {

class ColorRampCreator final : public core::CreatorFor<ColorRamp> {};
static ColorRampCreator colorRampCreator;

namespace {

constexpr io::ChunkHeader rampHeader("COLR", 1, 1);

// Offsets closer than this to the previous kept stop are duplicates.
constexpr float duplicateOffset = 1e-20f;

// Clamps to [0, 1]; NaN (possible in a file) becomes 0, so that no texel
// index or byte is ever computed from it.
float clamp01(float v) { return v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f; }

uint8_t toByte(float v) { return uint8_t(std::floor(clamp01(v) * 255.0f + 0.5f)); }

ColorStop clampedStop(const ColorStop& s) {
    return {{clamp01(s.color.x), clamp01(s.color.y), clamp01(s.color.z), clamp01(s.color.w)}, clamp01(s.offset)};
}

math::Vec4 premultiply(math::Vec4 c) { return {c.x * c.w, c.y * c.w, c.z * c.w, c.w}; }

// Writes texels in order and ignores any beyond the end of the buffer.
class TexelWriter {
public:
    TexelWriter(std::vector<uint8_t>& pixels, bool premultiplied) : pixels_(pixels), premultiplied_(premultiplied) {}

    bool full() const { return next_ >= ColorRamp::texelCount; }
    int next() const { return next_; }

    void put(math::Vec4 c) {
        if (full()) return;
        if (premultiplied_) c = premultiply(c);
        uint8_t* texel = pixels_.data() + size_t(next_) * 4;
        texel[0] = toByte(c.x);
        texel[1] = toByte(c.y);
        texel[2] = toByte(c.z);
        texel[3] = toByte(c.w);
        ++next_;
    }

private:
    std::vector<uint8_t>& pixels_;
    bool premultiplied_;
    int next_ = 0;
};

} // namespace

ColorRamp::ColorRamp() = default;

ColorRamp::~ColorRamp() = default;

void ColorRamp::setStops(std::vector<ColorStop> stops) {
    stops_ = std::move(stops);
    rampDirty_ = true;
}

void ColorRamp::setSpreadMode(uint8_t mode) {
    spreadMode_ = mode;
    rampDirty_ = true;
}

void ColorRamp::setRampFilter(uint8_t filter) {
    rampFilter_ = filter;
    rampDirty_ = true;
}

void ColorRamp::setPremultiplied(bool premultiplied) {
    premultiplied_ = premultiplied;
    rampDirty_ = true;
}

// Texel layout for stops at offsets o0 < o1 < ... < on (N = 512):
//
//   [0, floor(o0 N))           first stop's colour
//   next floor((oi - oi-1) N)  lerp(stop i-1, stop i, k / span), k = 0 ..
//   the rest up to 511         last stop's colour
//
// The spans are floored one by one, so they may end a few texels before
// floor(on N); the last-stop fill covers the difference. A premultiplied span
// interpolates straight colours and multiplies by the interpolated alpha.
// Without stops the ramp is transparent black.
void ColorRamp::bake() {
    pixels_.assign(pixelByteCount, 0);
    workStops_.clear();
    for (const ColorStop& stop : stops_)
        workStops_.push_back(clampedStop(stop));
    std::stable_sort(workStops_.begin(), workStops_.end(),
                     [](const ColorStop& a, const ColorStop& b) { return a.offset < b.offset; });
    size_t kept = 0;
    for (const ColorStop& stop : workStops_)
        if (kept == 0 || stop.offset - workStops_[kept - 1].offset > duplicateOffset) workStops_[kept++] = stop;
    workStops_.resize(kept);
    if (workStops_.empty()) return;

    constexpr float n = float(texelCount);
    TexelWriter out(pixels_, premultiplied_);
    const int firstFill = int(std::floor(workStops_.front().offset * n));
    while (out.next() < firstFill)
        out.put(workStops_.front().color);
    for (size_t i = 1; i < workStops_.size() && !out.full(); ++i) {
        const ColorStop& a = workStops_[i - 1];
        const ColorStop& b = workStops_[i];
        const int span = int(std::floor((b.offset - a.offset) * n));
        for (int k = 0; k < span && !out.full(); ++k) {
            const float t = float(k) / float(span);
            out.put(a.color + (b.color - a.color) * t);
        }
    }
    while (!out.full())
        out.put(workStops_.back().color);
}

TextureWrapMode ColorRamp::wrapMode() const {
    switch (spreadMode_) {
    case Pad: return TextureWrapMode::ClampToEdge;
    case Repeat: return TextureWrapMode::Repeat;
    default: return TextureWrapMode::MirroredRepeat;
    }
}

TextureUpload ColorRamp::textureUpload() const {
    TextureUpload upload;
    upload.width = texelCount;
    upload.height = 1;
    upload.format = TexturePixelFormat::RGBA8;
    upload.linearFilter = linearFilter();
    upload.wrap = wrapMode();
    upload.pixels = pixels_;
    return upload;
}

core::Object* ColorRamp::bind(TextureUploader& uploader) {
    if (!texture_) {
        bake();
        texture_ = uploader.createTexture(textureUpload());
        if (!texture_) {
            core::Log::instance().write("ColorRamp: unable to create the ramp texture");
            return nullptr;
        }
        opaque_ = pixelsOpaque();
    } else if (rampDirty_) {
        bake();
        // A failed upload keeps the old texels and the dirty flag, so the next
        // use tries again.
        if (!uploader.updateTexture(*texture_, textureUpload())) return texture_.get();
        opaque_ = pixelsOpaque();
    }
    rampDirty_ = false;
    return texture_.get();
}

bool ColorRamp::pixelsOpaque() const {
    if (pixels_.empty()) return false;
    for (size_t i = 3; i < pixels_.size(); i += 4)
        if (pixels_[i] != 255) return false;
    return true;
}

template <class Self, class Ar> bool ColorRamp::fields(Self& self, Ar& ar) {
    return ar.header(rampHeader) && ar.list(self.stops_) && ar(self.spreadMode_, self.rampFilter_, self.premultiplied_);
}

bool ColorRamp::readFromStream(std::istream& in) {
    core::ObjectReader ar(in);
    const bool ok = fields(*this, ar);
    rampDirty_ = true;
    return ok;
}

bool ColorRamp::writeToStream(std::ostream& out) const {
    core::ObjectWriter ar(out);
    return fields(*this, ar);
}

} // namespace tyx::vg
