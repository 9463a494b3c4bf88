/*
 * Looks up the fill or stroke paint of a node and, at each apply(), writes up to five gradient
 * values into it, taking each from its envelope or, when that is absent, from the paint's current
 * parameter. Which values are written depends on the paint type.
 */
#include "svg/PaintGradientController.h"

#include <algorithm>

#include "core/Factory.h"
#include "core/FieldCopy.h"
#include "svg/PaintLookup.h"
#include "vg/Paint.h"

namespace tyx::svg {

class PaintGradientControllerCreator final : public core::CreatorFor<PaintGradientController> {};
static PaintGradientControllerCreator paintGradientControllerCreator;

namespace {
constexpr io::ChunkHeader gradientHeader("PGCT", 1, 1);
}

template <class Self, class Ar> bool PaintGradientController::fields(Self& self, Ar& ar) {
    io::ChunkHeader found;
    if (!ar.code(gradientHeader, found) || !ar(self.selector)) return false;
    for (auto& envelope : self.e)
        if (!optionalEnvelope(ar, envelope)) return false;
    return true;
}

bool PaintGradientController::complete() const {
    // Complete once any one of the five envelopes is present.
    return std::any_of(e.begin(), e.end(), [](const auto& envelope) { return bool(envelope); });
}

bool PaintGradientController::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool PaintGradientController::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Controller> PaintGradientController::clone() const { return core::copyFields(*this); }

void PaintGradientController::apply(Node& node, double time) {
    vg::Paint* paint = lookUpPaint(node, selector);
    if (!paint) return;
    float w[5];
    for (int i = 0; i < 5; ++i)
        w[i] = e[i] ? float(e[i]->evaluate(time)) : paint->gradientParameter(i);
    switch (paint->paintType()) {
    case 1:
    case 6:
    case 11:
    case 15:
        for (int i = 0; i < 4; ++i)
            paint->setGradientParameter(i, w[i]);
        // Parameter 4 is not driven for these types; a value below 1 is replaced by 10.
        if (paint->gradientParameter(4) < 1) paint->setGradientParameter(4, 10);
        break;
    case 2:
    case 7:
    case 12:
    case 16: paint->setRadialGradient({w[0], w[1]}, {w[2], w[3]}, w[4]); break;
    case 3:
    case 4:
    case 8:
    case 9:
    case 13:
    case 14:
    case 17:
    case 18:
        paint->setGradientParameter(0, w[0]);
        paint->setGradientParameter(1, w[1]);
        // Parameter 4 has a floor of 0.01: an envelope value of -3 writes 0.01.
        paint->setGradientParameter(4, std::max(0.01f, w[4]));
        break;
    // Other paint types are left untouched, though their envelopes were still evaluated.
    default: break;
    }
}

} // namespace tyx::svg
