#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "compose/PathData.h"
#include "math/Vec.h"

namespace tyx::compose {

// A place where a marker is drawn on a path: the vertex, the direction an
// `orient="auto"` marker turns to (radians, in [0, 2 pi), the positive way
// turning x towards y), and which of marker-start / -mid / -end draws there.
struct MarkerVertex {
    enum class Kind { Start, Mid, End };
    math::Vec2 at;
    double angle = 0;
    Kind kind = Kind::Start;
};

// The marker vertices of path data, as librsvg places them: the start of
// every segment (the first one a start, the others mid vertices, a lone
// move-to a vertex of its own without direction) and the end of the last
// segment. A vertex between two segments takes the bisector of the incoming
// and the outgoing directions; segments of no length lend the directions of
// their neighbours; a curve or arc ends in its tangent direction (the
// direction to its nearest distinct control point, arcs cut in quarters as
// librsvg draws them). The end of a path closed by its last command bisects
// with the first segment's direction. At most `limit` vertices are returned;
// false when there were more (the rest is dropped).
bool markerVertices(const PathData& data, size_t limit, std::vector<MarkerVertex>& out);

// The `orient` attribute: "auto", "auto-start-reverse" or an angle (a
// number with an optional deg, grad or rad unit; degrees by default; like
// librsvg, "turn" is not read here, though colours take it).
struct MarkerOrient {
    bool automatic = false;
    bool reverseAtStart = false;
    double angle = 0; // radians, for a fixed angle
};
bool parseMarkerOrient(std::string_view text, MarkerOrient& orient);

// The rotation (radians) of a marker drawn at `vertex`.
double markerRotation(const MarkerOrient& orient, const MarkerVertex& vertex);

} // namespace tyx::compose
