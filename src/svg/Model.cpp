#include "svg/Model.h"

#include <cmath>

#include "core/Factory.h"
#include "vg/Context.h"
#include "vg/DashPattern.h"
#include "vg/Paint.h"
#include "vg/Path.h"

namespace tyx::svg {

class ModelCreator final : public core::CreatorFor<Model> {};
static ModelCreator modelCreator;

namespace {

constexpr io::ChunkHeader modelHeader("MODL", 1, 1);
// Width and phase changes below 0.1 do not reach the path. The comparison
// allows for float rounding, so that a step of 0.1 itself (2.0 to 2.1)
// counts as a change.
constexpr float styleTolerance = 0.1f - 1e-5f;

template <class T> core::Ref<T> cloneOf(const core::Ref<T>& object) {
    return object ? core::Ref<T>(object->clone()) : nullptr;
}

bool straightSegmentsOnly(const vg::Path& path) {
    for (uint8_t command : path.commands()) {
        switch (command & vg::Path::segmentMask) {
        case vg::Path::ClosePath:
        case vg::Path::MoveTo:
        case vg::Path::LineTo:
        case vg::Path::HLineTo:
        case vg::Path::VLineTo: break;
        default: return false;
        }
    }
    return true;
}

} // namespace

void linkPaint(vg::Paint& paint) {
    // Kinds 5 and 10 to 18 sample the pattern; without one they lose it.
    static constexpr uint8_t withoutPattern[19] = {0, 1, 2, 3, 4, 0, 6, 7, 8, 9, 0, 1, 2, 3, 4, 6, 7, 8, 9};
    const uint8_t kind = paint.paintType();
    if (kind < 19 && kind != withoutPattern[kind] && !paint.pattern()) paint.setPaintType(withoutPattern[kind]);
}

Model::Model() { setLocalBounds(math::Box2({-1, -1}, {1, 1})); }

Model::~Model() = default;

// "MODL", drawable data, then the optional path, dash pattern, fill paint and
// stroke paint (each of its class or the read fails), dashPhase,
// dashPhaseReset, fillRule, joinStyle, capStyle (one byte each), strokeWidth,
// miterLimit, blendMode, a spare byte and a spare block of nine floats.
template <class Self, class Ar> bool Model::describe(Self& self, Ar& ar) {
    return ar.chunk(modelHeader) && Drawable::fields(self, ar) && ar.optionalObject(self.path) &&
           ar.optionalObject(self.dashPattern) && ar.optionalObject(self.fillPaint) &&
           ar.optionalObject(self.strokePaint) &&
           ar(self.dashPhase, self.dashPhaseReset, self.fillRule, self.joinStyle, self.capStyle, self.strokeWidth,
              self.miterLimit, self.blendMode, self.spareByte, self.spareBlock);
}

TYX_DEFINE_FIELDS(Model)

bool Model::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool Model::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Node> Model::clone() const {
    core::Ref<Model> copy(new Model);
    copyTo(*copy);
    return copy;
}

void Model::link() {
    Node::link();
    if (fillPaint) linkPaint(*fillPaint);
    if (strokePaint) linkPaint(*strokePaint);
}

void Model::copyFrom(const Model& other) {
    if (other.path) path = cloneOf(other.path);
    if (other.fillPaint) fillPaint = cloneOf(other.fillPaint);
    if (other.strokePaint) strokePaint = cloneOf(other.strokePaint);
    if (other.dashPattern) dashPattern = cloneOf(other.dashPattern);
    dashPhase = other.dashPhase;
    dashPhaseReset = other.dashPhaseReset;
    fillRule = other.fillRule;
    joinStyle = other.joinStyle;
    capStyle = other.capStyle;
    strokeWidth = other.strokeWidth;
    miterLimit = other.miterLimit;
    blendMode = other.blendMode;
    spareByte = other.spareByte;
    spareBlock = other.spareBlock;
}

void Model::copyTo(Node& target) const {
    if (auto* model = dynamic_cast<Model*>(&target)) model->copyFrom(*this);
    Drawable::copyTo(target);
}

void Model::setPath(core::Ref<vg::Path> newPath) {
    path = std::move(newPath);
    if (!path) return;
    if (!path->flattened()) path->computeBounds();
    setLocalBounds(path->bounds());
    transform().pivot = path->bounds().center();
    path->setCacheMode(straightSegmentsOnly(*path) ? vg::CacheMode::MultiScale | vg::CacheMode::KeepUntilChanged
                                                   : vg::CacheMode::MultiScale);
}

Model::DrawMode Model::pushStyle() {
    if (!path || (!fillPaint && !strokePaint)) return None;
    int mode = None;
    if (fillPaint) {
        if (path->fillRule() != fillRule) path->setFillRule(fillRule);
        mode |= Fill;
    }
    if (strokePaint) {
        vg::Path& p = *path;
        if (p.capStyle() != capStyle) p.setCapStyle(capStyle);
        if (p.joinStyle() != joinStyle) p.setJoinStyle(joinStyle);
        if (std::fabs(p.strokeWidth() - strokeWidth) >= styleTolerance) p.setStrokeWidth(strokeWidth);
        if (p.miterLimit() != miterLimit) p.setMiterLimit(miterLimit);
        if (p.dashPhaseReset() != dashPhaseReset) p.setDashPhaseReset(dashPhaseReset);
        if (std::fabs(p.dashPhase() - dashPhase) >= styleTolerance) p.setDashPhase(dashPhase);
        if (p.dashPattern().get() != dashPattern.get()) p.setDashPattern(dashPattern.get());
        mode |= Stroke;
    }
    return DrawMode(mode);
}

void Model::draw(vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform) {
    const DrawMode mode = pushStyle();
    if (mode == None) return;
    if (mode & Fill) {
        context.fillPaintMatrix = transform.fillPaintWorldMatrix;
        context.setPaint(vg::Context::FillMode, fillPaint.get());
    }
    if (mode & Stroke) {
        context.strokePaintMatrix = transform.strokePaintWorldMatrix;
        context.setPaint(vg::Context::StrokeMode, strokePaint.get());
    }
    context.setBlendMode(blendMode);
    context.pathUserToSurface = viewMatrix * transform.worldMatrix;
    context.drawPath(path.get(), mode);
}

void Model::computeBounds() {
    if (!path) {
        setLocalBounds(math::Box2({-1, -1}, {1, 1}));
        return;
    }
    setLocalBounds(path->computeBounds());
}

void Model::prepare(vg::Context& context) {
    if (!path) return;
    // A path read anew may sit at the address of one drawn before: whatever
    // the cache holds under it is dropped first.
    context.evictPath(path.get());
    if (geometryScale() <= 0) return;
    // The style goes into the path first, so that the stroke is prebuilt as
    // the first draw will want it rather than with whatever style the path
    // carried.
    if (const DrawMode mode = pushStyle(); mode != None) context.precachePath(path.get(), mode, geometryScale());
}

} // namespace tyx::svg
