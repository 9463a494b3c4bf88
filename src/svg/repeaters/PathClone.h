#pragma once

#include "svg/Drawable.h"
#include "svg/repeaters/Sources.h"

namespace tyx::math {
class Envelope;
}

namespace tyx::svg {

class Model;

// Draws its sources at points along the path of a model, `spacing` apart
// from `offset`, each copy turned along the path and scaled by
// `scaleEnvelope` as a function of its distance along the path.
//
// Stream: "PCLO" v1.2 (any version read); layout in PathClone::describe. A
// count above maxPlacements fails the read; reading marks the placements
// dirty. localBounds is left as it is.
class PathClone : public Drawable, public SourceHolder {
public:
    enum WrapMode : int32_t { None = 0, Repeat = 1, PingPong = 2 };

    PathClone();
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(PathClone);
    // Same layout, path model and sources shared, scale envelope copied.
    core::Ref<Node> clone() const override;
    void draw(vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform) override;
    // Rebuilds the placements when dirty and a path model is set.
    void computeBounds() override;
    void prepare(vg::Context& context) override;
    void releaseLinks() override;
    void collectSources(std::vector<Node*>& out) const override;

    // The distance of `d` on a path of `length` under `wrap`; other modes
    // leave it as it is.
    static double wrapDistance(double d, double length, int32_t wrap);

    core::Ref<Model> pathModel;
    core::Ref<math::Envelope> scaleEnvelope;
    std::vector<core::Ref<Drawable>> sources;
    // Positions asked for; at most maxPlacements are considered.
    uint64_t count = 1;
    double offset = 0;
    double spacing = 1;
    int32_t wrapMode = None;
    bool dirty = true;
    // Placements of the positions that fall on the path.
    std::vector<math::Mat3> instances;
};

} // namespace tyx::svg
