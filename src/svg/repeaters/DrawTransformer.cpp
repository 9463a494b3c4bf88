/*
 * Serializes a grid repeater whose placements come from ten envelopes. update evaluates them at
 * each cell's coordinates and rewrites instances. setGridSize keeps instances sized to the grid,
 * and update does nothing while the sizes differ or any envelope is missing.
 */
#include "svg/repeaters/DrawTransformer.h"

#include <cmath>
#include <numbers>

#include "core/Factory.h"
#include "svg/Controller.h"

namespace tyx::svg {

class DrawTransformerCreator final : public core::CreatorFor<DrawTransformer> {};
static DrawTransformerCreator drawTransformerCreator;

namespace {
constexpr io::ChunkHeader drawTransformerHeader("DRWT", 1, 1);
}

// Every slot starts filled, which update requires.
DrawTransformer::DrawTransformer()
    : envelopes{rampEnvelope(-1, 1), rampEnvelope(-1, 1), rampEnvelope(0, 0),  rampEnvelope(0, 0),
                rampEnvelope(1, 1),  rampEnvelope(0, 0),  constantEnvelope(0), constantEnvelope(0),
                constantEnvelope(0), constantEnvelope(0)} {
    instances.assign(gridSize.cells(), math::Mat3::identity());
}

// "DRWT", drawable data, gridSize (columns, rows), extent, polar (one byte),
// E0 to E9 inline, then the sources (a count, then per source a presence
// byte and a pointer record).
template <class Self, class Ar> bool DrawTransformer::describe(Self& self, Ar& ar) {
    if (!ar.chunk(drawTransformerHeader) || !Drawable::fields(self, ar) || !gridSizeField(ar, self, self.gridSize) ||
        !ar(self.extent, self.polar))
        return false;
    for (auto& envelope : self.envelopes)
        if (!inlineObject(ar, envelope)) return false;
    return transformerSources(ar, self.sources, self.name());
}

TYX_DEFINE_FIELDS(DrawTransformer)

bool DrawTransformer::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool DrawTransformer::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Node> DrawTransformer::clone() const {
    core::Ref<DrawTransformer> copy(new DrawTransformer);
    for (size_t k = 0; k < envelopes.size(); ++k)
        if (envelopes[k]) copy->envelopes[k] = copyEnvelope(envelopes[k]);
    copy->extent = extent;
    copy->polar = polar;
    copy->setGridSize(gridSize.columns, gridSize.rows);
    copyTo(*copy);
    // The copy's sources are taken from its own cloned children, not from the original's sources.
    copy->adoptChildrenAsSources(Visible);
    return copy;
}

void DrawTransformer::setGridSize(int32_t columns, int32_t rows) {
    gridSize = {columns, rows};
    const uint64_t cells = gridSize.cells();
    // An oversized grid gets no placements, so update's empty check then skips it.
    instances.assign(cells <= maxPlacements ? cells : 0, math::Mat3::identity());
}

void DrawTransformer::update(double time) {
    Node::update(time);
    // Returns when the placements do not match the grid or any envelope slot is empty.
    if (instances.empty() || instances.size() != gridSize.cells()) return;
    for (const auto& envelope : envelopes)
        if (!envelope) return;
    auto e = [this](EnvelopeIndex k, double x) { return envelopes[k]->evaluate(x); };
    const double columnPhase = e(ColumnPhase, time), rowPhase = e(RowPhase, time);
    const double scalePhase = e(ScalePhase, time), rotationPhase = e(RotationPhase, time);
    const int32_t columns = gridSize.columns, rows = gridSize.rows;
    size_t index = 0;
    for (int32_t i = 0; i < rows; ++i) {
        const double v = double(i) / rows + rowPhase;
        for (int32_t j = 0; j < columns; ++j) {
            const double u = double(j) / columns + columnPhase;
            // Example: with 4 columns and column phase 0.1, j = 2 gives u = 0.6. The column warp
            // is sampled at the row's v and the row warp at this u, so each axis bends along the
            // other.
            const double uw = e(ColumnWarp, v) + u, vw = e(RowWarp, u) + v;
            double x, y;
            if (polar) {
                // In polar form, E0 of the warped row gives the radius and E1 of the warped column
                // the angle; with extent.y 1, one unit of E1 is half a turn.
                const double r = e(X, vw) * extent.x, a = e(Y, uw) * extent.y * std::numbers::pi;
                x = std::cos(a) * r;
                y = std::sin(a) * r;
            } else {
                x = e(X, uw) * extent.x;
                y = e(Y, vw) * extent.y;
            }
            const double d = std::sqrt(uw * uw + vw * vw) * 0.5;
            const float s = float(e(Scale, d + scalePhase)), theta = float(e(Rotation, d + rotationPhase));
            const float c = std::cos(theta), sn = std::sin(theta);
            // Rotation by theta times the uniform scale s, then translation to (x, y); the rows
            // are written out, with the translation in the third column.
            instances[index++] = math::Mat3{{{c * s, -sn * s, float(x)}, {sn * s, c * s, float(y)}, {0, 0, 1}}};
        }
    }
}

} // namespace tyx::svg
