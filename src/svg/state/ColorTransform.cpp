/*
 * A drawable node that draws nothing and instead sets the context's colour transform when drawn,
 * with its stream layout, cloning and copying.
 */
#include "svg/state/ColorTransform.h"

#include "core/Factory.h"
#include "vg/Context.h"

namespace tyx::svg {

class ColorTransformCreator final : public core::CreatorFor<ColorTransform> {};
static ColorTransformCreator colorTransformCreator;

namespace {
constexpr io::ChunkHeader colorTransformHeader("COTR", 1, 1);
}

ColorTransform::ColorTransform() { setLocalBounds(math::Box2({-1, -1}, {1, 1})); }

ColorTransform::~ColorTransform() = default;

// "COTR", drawable data, colorScale and colorBias (r, g, b, a floats each),
// colorEnabled (a byte; any non-zero value is on).
template <class Self, class Ar> bool ColorTransform::describe(Self& self, Ar& ar) {
    return ar.chunk(colorTransformHeader) && Drawable::fields(self, ar) &&
           ar(self.colorScale, self.colorBias, self.colorEnabled);
}

TYX_DEFINE_FIELDS(ColorTransform)

bool ColorTransform::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool ColorTransform::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Node> ColorTransform::clone() const {
    core::Ref<ColorTransform> copy(new ColorTransform);
    copyTo(*copy);
    return copy;
}

void ColorTransform::copyTo(Node& target) const {
    // The colour fields are copied only into another ColorTransform; the drawable data is copied
    // into any target.
    if (auto* c = dynamic_cast<ColorTransform*>(&target)) {
        c->colorBias = colorBias;
        c->colorScale = colorScale;
        c->colorEnabled = colorEnabled;
    }
    Drawable::copyTo(target);
}

// Both matrices are ignored: only the context's colour state changes.
void ColorTransform::draw(vg::Context& context, const math::Mat3&, const NodeTransform&) {
    context.colorXformEnabled = colorEnabled;
    // When off, scale 1 and bias 0 are written so that values left by an earlier node do not stay
    // in the context. Example: a red of 0.8 with scale 0.5 and bias 0.1 becomes 0.5.
    context.colorXformScale = colorEnabled ? colorScale : math::Vec4(1, 1, 1, 1);
    context.colorXformBias = colorEnabled ? colorBias : math::Vec4(0, 0, 0, 0);
}

} // namespace tyx::svg
