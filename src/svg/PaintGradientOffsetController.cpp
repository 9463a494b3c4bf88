/*
 * Animates the ramp offset of a node's gradient paint. apply finds the paint through lookUpPaint
 * with the stored selector and writes o's value at the given time. The fields template serves
 * reading and writing alike, so the stream holds the header, the selector byte and the optional
 * envelope, in that order.
 */
#include "svg/PaintGradientOffsetController.h"

#include "core/Factory.h"
#include "core/FieldCopy.h"
#include "svg/PaintLookup.h"
#include "vg/Paint.h"

namespace tyx::svg {

class PaintGradientOffsetControllerCreator final : public core::CreatorFor<PaintGradientOffsetController> {};
static PaintGradientOffsetControllerCreator paintGradientOffsetControllerCreator;

namespace {
constexpr io::ChunkHeader offsetHeader("PGOT", 1, 1);
}

template <class Self, class Ar> bool PaintGradientOffsetController::fields(Self& self, Ar& ar) {
    io::ChunkHeader found;
    return ar.code(offsetHeader, found) && ar(self.selector) && optionalEnvelope(ar, self.o);
}

bool PaintGradientOffsetController::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool PaintGradientOffsetController::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Controller> PaintGradientOffsetController::clone() const { return core::copyFields(*this); }

void PaintGradientOffsetController::apply(Node& node, double time) {
    vg::Paint* paint = lookUpPaint(node, selector);
    if (!paint || !o) return;
    const uint8_t kind = paint->paintType();
    // Only paint types 1 to 18, less 5 and 10, get an offset; any other type is left alone.
    if (kind >= 1 && kind <= 18 && kind != 5 && kind != 10) paint->setRampOffset(float(o->evaluate(time)));
}

} // namespace tyx::svg
