/*
 * Computes a grid of placements from two paths, with column factors along path A and row factors
 * along path B, and streams the layout as a "PTHT" chunk. describe reads the grid, paths and
 * envelopes, then measures the paths so lengthA and lengthB match them. setGridSize keeps the
 * placement array sized to the grid. update evaluates the phase and scale offset envelopes at the
 * time, samples each path once per row or column, and multiplies the two factors into each cell.
 */
#include "svg/repeaters/PathTransformer.h"

#include <cmath>

#include "core/Factory.h"
#include "svg/Controller.h"

namespace tyx::svg {

class PathTransformerCreator final : public core::CreatorFor<PathTransformer> {};
static PathTransformerCreator pathTransformerCreator;

namespace {
constexpr io::ChunkHeader pathTransformerHeader("PTHT", 1, 1);
constexpr float tiny = 1e-20f;

// Fractional part in [0, 1): frac(1.25) is 0.25 and frac(-0.25) is 0.75.
double frac(double x) { return x - std::floor(x); }

// The placement at distance `d` along `path`: scaled by `scale`, turned by
// half the tangent's angle.
math::Mat3 halfTurnPlacement(vg::Path& path, double d, float scale) {
    math::Vec2 p, q;
    path.getPointAtDistance(int64_t(path.commands().size()), float(d), p, q);
    const float length = q.length();
    if (length >= tiny) q = q / length;
    // The tangent's angle is halved: a tangent along +y (pi/2) turns the copy by pi/4.
    const float phi = std::atan2(q.y, q.x) * 0.5f;
    // The scale multiplies the whole rotation, giving a uniform scale without shear.
    const float c = std::cos(phi) * scale, s = std::sin(phi) * scale;
    return math::Mat3{{{c, -s, p.x}, {s, c, p.y}, {0, 0, 1}}};
}

// A missing envelope yields the given fallback.
double valueAt(const core::Ref<math::Envelope>& envelope, double x, double otherwise) {
    return envelope ? envelope->evaluate(x) : otherwise;
}
} // namespace

PathTransformer::PathTransformer()
    : pathA(new vg::Path), pathB(new vg::Path), phaseA(constantEnvelope(0)), phaseB(constantEnvelope(0)),
      scaleA(rampEnvelope(1, 1)), scaleB(rampEnvelope(1, 1)), scaleOffsetA(constantEnvelope(0)),
      scaleOffsetB(constantEnvelope(0)) {
    // Placements start as identity, sized to the default grid.
    instances.assign(gridSize.cells(), math::Mat3::identity());
}

// "PTHT", drawable data, gridSize (columns, rows), extent, path A and path B
// inline, the six envelopes inline (phaseA, phaseB, scaleA, scaleB,
// scaleOffsetA, scaleOffsetB), lengthA, lengthB, then the sources (a count,
// then per source a presence byte and a pointer record).
template <class Self, class Ar> bool PathTransformer::describe(Self& self, Ar& ar) {
    if (!ar.chunk(pathTransformerHeader) || !Drawable::fields(self, ar) || !gridSizeField(ar, self, self.gridSize) ||
        !ar(self.extent) || !inlineObject(ar, self.pathA) || !inlineObject(ar, self.pathB))
        return false;
    for (auto* envelope :
         {&self.phaseA, &self.phaseB, &self.scaleA, &self.scaleB, &self.scaleOffsetA, &self.scaleOffsetB})
        if (!inlineObject(ar, *envelope)) return false;
    if (!ar(self.lengthA, self.lengthB) || !transformerSources(ar, self.sources, self.name())) return false;
    // The stored lengths are overwritten with measured ones, so the values read never reach
    // update.
    if constexpr (Ar::reading) self.measurePaths();
    return true;
}

TYX_DEFINE_FIELDS(PathTransformer)

bool PathTransformer::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool PathTransformer::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Node> PathTransformer::clone() const {
    core::Ref<PathTransformer> copy(new PathTransformer);
    // Paths get their own clones; a missing path leaves the copy's default empty path.
    if (pathA) copy->pathA = pathA->clone();
    if (pathB) copy->pathB = pathB->clone();
    copy->lengthA = lengthA;
    copy->lengthB = lengthB;
    copy->phaseA = copyEnvelope(phaseA);
    copy->phaseB = copyEnvelope(phaseB);
    copy->scaleA = copyEnvelope(scaleA);
    copy->scaleB = copyEnvelope(scaleB);
    copy->scaleOffsetA = copyEnvelope(scaleOffsetA);
    copy->scaleOffsetB = copyEnvelope(scaleOffsetB);
    // Goes through setGridSize so the copy's placement array matches its grid.
    copy->setGridSize(gridSize.columns, gridSize.rows);
    copy->extent = extent;
    copyTo(*copy);
    copy->adoptChildrenAsSources(Visible);
    return copy;
}

void PathTransformer::setGridSize(int32_t columns, int32_t rows) {
    gridSize = {columns, rows};
    const uint64_t cells = gridSize.cells();
    // A grid of more than maxPlacements cells leaves no placements, which makes update skip it.
    instances.assign(cells <= maxPlacements ? cells : 0, math::Mat3::identity());
}

void PathTransformer::measurePaths() {
    lengthA = pathA ? pathA->getLength() : 0;
    lengthB = pathB ? pathB->getLength() : 0;
}

void PathTransformer::update(double time) {
    Node::update(time);
    // Skips when the array does not match the grid, so the row-major writes below stay inside it.
    if (instances.empty() || instances.size() != gridSize.cells() || !pathA || !pathB) return;
    const double pa = valueAt(phaseA, time, 0), pb = valueAt(phaseB, time, 0);
    const double oa = valueAt(scaleOffsetA, time, 0), ob = valueAt(scaleOffsetB, time, 0);
    const int32_t columns = gridSize.columns, rows = gridSize.rows;
    for (int32_t i = 0; i < rows; ++i) {
        // Row i sits at fraction i x extent.y / rows of path B; rows 4 with extent.y 1 give 0,
        // 0.25, 0.5 and 0.75. The phase then shifts that fraction, and frac wraps it before it is
        // scaled by lengthB.
        const double h = double(i) * extent.y / rows;
        // The row scale envelope is sampled at position plus scale offset, not at the time.
        const math::Mat3 row = halfTurnPlacement(*pathB, frac(h + pb) * lengthB, float(valueAt(scaleB, h + ob, 1)));
        for (int32_t j = 0; j < columns; ++j) {
            const double g = double(j) * extent.x / columns;
            const math::Mat3 column =
                halfTurnPlacement(*pathA, frac(g + pa) * lengthA, float(valueAt(scaleA, g + oa, 1)));
            // Row-major layout puts cell (i, j) at i x columns + j; the column factor stands on
            // the left of the row factor.
            instances[size_t(i) * size_t(columns) + size_t(j)] = column * row;
        }
    }
}

} // namespace tyx::svg
