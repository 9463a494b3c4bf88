#pragma once

#include <array>
#include <cstdint>

#include "svg/Drawable.h"
#include "vg/Path.h"

namespace tyx::vg {
class DashPattern;
class Paint;
} // namespace tyx::vg

namespace tyx::svg {

// The scene's vector shape: one path drawn with a fill paint and / or a
// stroke paint. The stroke style lives here and is pushed into the path at
// every draw, so one path can serve several models.
//
// Stream: "MODL" v1.1 (any version read); layout in Model::describe.
class Model : public Drawable {
public:
    enum DrawMode : int { None = 0, Fill = 1, Stroke = 2, FillAndStroke = 3 };

    Model();
    ~Model() override;

    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    // Includes the "MODL" chunk header.
    TYX_DECLARE_FIELDS(Model);
    core::Ref<Node> clone() const override;
    // Links the controllers, then the paints' patterns.
    void link() override;
    // target.copyFrom(this), geometryScale, then the node data.
    void copyTo(Node& target) const override;
    void draw(vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform) override;
    void computeBounds() override;
    void prepare(vg::Context& context) override;

    // Clones of the other model's path, paints and dash pattern (each only
    // when it has one) and its style fields.
    virtual void copyFrom(const Model& other);

    // Takes `path` as the shape: bounds, pivot at their centre, and the cache
    // mode (3 for straight segments only, 1 with curves).
    void setPath(core::Ref<vg::Path> path);
    // Copies the stroke style into the path where it differs enough to
    // matter (width and phase by 0.1 or more) and returns what to draw.
    DrawMode pushStyle();

    core::Ref<vg::Path> path;
    core::Ref<vg::DashPattern> dashPattern;
    float dashPhase = 0;
    bool dashPhaseReset = true;
    vg::FillRule fillRule = vg::FillRule::NonZero;
    vg::JoinStyle joinStyle = vg::JoinStyle::Miter;
    vg::CapStyle capStyle = vg::CapStyle::Butt;
    float strokeWidth = 8;
    float miterLimit = 32;
    core::Ref<vg::Paint> fillPaint;
    core::Ref<vg::Paint> strokePaint;
    uint8_t blendMode = 1;
    uint8_t spareByte = 0;
    std::array<float, 9> spareBlock{};
};

// A paint whose kind samples a pattern image but has none falls back to the
// same kind without the pattern.
void linkPaint(vg::Paint& paint);

} // namespace tyx::svg
