/*
 * Turns an envelope's value into a colour from a list of stops and writes it into the node's paint
 * chosen by the selector; without an envelope, apply leaves the paint as it is.
 */
#include "svg/ColorController.h"

#include <cmath>

#include "core/Factory.h"
#include "core/FieldCopy.h"
#include "svg/PaintLookup.h"
#include "vg/Paint.h"

namespace tyx::svg {

class ColorControllerCreator final : public core::CreatorFor<ColorController> {};
static ColorControllerCreator colorControllerCreator;

namespace {
constexpr io::ChunkHeader header("COLR", 1, 2);
}

// Each stop streams as its colour followed by its position.
template <class Ar, class S>
requires std::is_same_v<std::remove_const_t<S>, ColorStop>
bool fields(Ar& ar, S& stop) { return ar(stop.color, stop.position); }

template <class Self, class Ar> bool ColorController::fields(Self& self, Ar& ar) {
    io::ChunkHeader found;
    return ar.code(header, found) && ar.list(self.stops) && ar(self.selector) && optionalEnvelope(ar, self.p);
}

bool ColorController::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool ColorController::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Controller> ColorController::clone() const { return core::copyFields(*this); }

math::Vec4 ColorController::colorAt(float v) const {
    if (stops.empty()) return {1, 0, 1, 1};
    const size_t count = stops.size();
    // i is the first stop whose successor lies beyond v, else the last stop. With red at 0 and
    // blue at 1, v = 0.25 gives i = 0 and u = 0.25, so 0.75 red plus 0.25 blue; v = 2 returns
    // blue.
    size_t i = count - 1;
    for (size_t k = 0; k + 1 < count; ++k)
        if (v < stops[k + 1].position) {
            i = k;
            break;
        }
    if (i + 1 >= count) return stops[i].color;
    const float span = stops[i + 1].position - stops[i].position;
    // Two stops at one position give u = 1, which is the later colour.
    float u = std::fabs(span) < 1e-20f ? 1.0f : (v - stops[i].position) / span;
    // Before the first stop the first colour holds.
    if (u < 0) u = 0;
    return stops[i].color * (1 - u) + stops[i + 1].color * u;
}

void ColorController::apply(Node& node, double time) {
    if (!p) return;
    if (vg::Paint* paint = lookUpPaint(node, selector)) paint->setColor(colorAt(float(p->evaluate(time))));
}

} // namespace tyx::svg
