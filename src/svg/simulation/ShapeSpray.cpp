/*
 * Runs the shape spray. Each update ages the live particles by a step of at most 1/60, places the
 * emitter at pathPosition percent along the path model's path, and turns any emitCount into
 * particles spread evenly along emitterPath around that point. draw renders every source drawable
 * at every live particle, scaled by size and emitterScale. A fixed pool of poolSize records moves
 * between a free and an active list, and is sized when read or cloned.
 */
#include "svg/simulation/ShapeSpray.h"

#include <algorithm>
#include <cmath>

#include "core/Factory.h"
#include "core/Log.h"
#include "svg/Model.h"
#include "svg/simulation/SimulationMath.h"
#include "vg/Path.h"

namespace tyx::svg {

class ShapeSprayCreator final : public core::CreatorFor<ShapeSpray> {};
static ShapeSprayCreator shapeSprayCreator;

namespace {

constexpr io::ChunkHeader header("SHSP", 1, 2);
// Caps the ageing step, so a pause or a jump in time moves the particles by at most one 1/60 step.
constexpr float longestStep = 1.0f / 60.0f;

} // namespace

ShapeSpray::ShapeSpray() = default;

ShapeSpray::~ShapeSpray() = default;

// "SHSP", drawable data (geometryScale included), particleSpeed,
// particleDecay, emitCount, particleSize, sizeDecay, emitterScale,
// emitterRotation (f32 each), the spare flag (byte), the emitter path as an
// object record and the path model as a pointer record (neither with a
// presence byte), then the sources as a count and pointer records.
template <class Self, class Ar> bool ShapeSpray::describe(Self& self, Ar& ar) {
    // The record carries the path and the model without a presence byte, so a spray missing either
    // cannot be written.
    if constexpr (!Ar::reading) {
        if (!self.emitterPath || !self.pathModel) {
            core::Log::instance().print("SVG: shape spray \"%s\" without %s cannot be written", self.name().c_str(),
                                        self.emitterPath ? "a path model" : "an emitter path");
            return false;
        }
    }
    const bool ok = ar.chunk(header) && Drawable::fields(self, ar) &&
                    ar(self.particleSpeed, self.particleDecay, self.emitCount, self.particleSize, self.sizeDecay,
                       self.emitterScale, self.emitterRotation, self.spareFlag) &&
                    ar.object(self.emitterPath) && ar.pointer(self.pathModel) && ar.pointers(self.sources);
    // The pool is set up only after all fields are read; a refused budget fails the read.
    if constexpr (Ar::reading) return ok && self.setUpPool();
    return ok;
}

TYX_DEFINE_FIELDS(ShapeSpray)

bool ShapeSpray::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool ShapeSpray::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Node> ShapeSpray::clone() const {
    core::Ref<ShapeSpray> copy(new ShapeSpray);
    copyTo(*copy);
    // The emitter path is cloned deeply while the path model is shared.
    if (emitterPath) copy->emitterPath = emitterPath->clone();
    copy->pathModel = pathModel;
    copy->pathPosition = pathPosition;
    copy->emitterPosition = emitterPosition;
    copy->spareFlag = spareFlag;
    copy->particleSpeed = particleSpeed;
    copy->particleDecay = particleDecay;
    copy->emitCount = emitCount;
    copy->particleSize = particleSize;
    copy->sizeDecay = sizeDecay;
    copy->emitterScale = emitterScale;
    copy->emitterRotation = emitterRotation;
    copy->lastTime = lastTime;
    // The sources are rebuilt from the copy's drawable children, not copied; a child whose bounds
    // have no area gets them computed first.
    for (Node* child = copy->firstChild(); child; child = child->nextSibling()) {
        auto* drawable = dynamic_cast<Drawable*>(child);
        if (!drawable) continue;
        if (!drawable->localBounds().hasArea()) drawable->computeBounds();
        copy->sources.emplace_back(drawable);
    }
    // When the budget refuses the pool, the clone has no free records and emits nothing.
    copy->setUpPool();
    return copy;
}

void ShapeSpray::releaseLinks() {
    activeParticles_ = nullptr;
    sources.clear();
    pathModel.reset();
    Drawable::releaseLinks();
}

bool ShapeSpray::setUpPool() {
    // reserve replaces any earlier reservation of this spray, so setting up again does not count
    // twice.
    if (!reservation_.reserve(poolSize * sizeof(SprayParticle))) {
        core::Log::instance().print("SVG: shape spray \"%s\": its pool passes the budget of %zu bytes for all pools",
                                    name().c_str(), PoolReservation::budgetBytes);
        pool_.clear();
        pool_.shrink_to_fit();
        activeParticles_ = freeParticles_ = nullptr;
        return false;
    }
    pool_.assign(poolSize, SprayParticle{});
    for (size_t i = 0; i + 1 < pool_.size(); ++i)
        pool_[i].next = &pool_[i + 1];
    freeParticles_ = pool_.data();
    activeParticles_ = nullptr;
    return true;
}

size_t ShapeSpray::liveCount() const {
    size_t count = 0;
    for (const SprayParticle* p = activeParticles_; p; p = p->next)
        ++count;
    return count;
}

void ShapeSpray::update(double time) {
    Drawable::update(time);
    // fabs makes a jump back in time count as a forward step: from 1.0 to 1.005 dt is 0.005, and
    // from 1.0 to 3.0 it is capped at 1/60.
    const float dt = float(std::min(double(longestStep), std::fabs(time - lastTime)));
    lastTime = time;
    // Ageing comes before emission, so new particles do not move in the update that creates them.
    age(dt);
    placeEmitter();
    if (emitCount > 0) emit();
}

// A particle that ran out of life or size, or whose position is no longer a
// number, goes back to the free list.
void ShapeSpray::age(float dt) {
    SprayParticle* p = activeParticles_;
    while (p) {
        SprayParticle* next = p->next;
        // The check comes before the move, so a particle that runs out still moves in this step
        // and is freed on the next update.
        if (p->life > 0 && p->size > 0 && simulation::isFinite(p->position)) {
            p->position += p->direction * (p->speed * dt);
            p->speed -= dt * p->decay;
            // Life starts equal to decay, so a particle lasts about one time unit whatever its
            // decay: decay 2 loses 1/30 per 1/60 step and reaches 0 after 60 steps. With decay 0,
            // life is 0 and the particle is freed at the next update without moving.
            p->life -= dt * p->decay;
            p->size -= dt * sizeDecay;
        } else {
            freeParticle(*p);
        }
        p = next;
    }
}

void ShapeSpray::freeParticle(SprayParticle& p) {
    if (p.previous)
        p.previous->next = p.next;
    else
        activeParticles_ = p.next;
    if (p.next) p.next->previous = p.previous;
    p.previous = nullptr;
    p.next = freeParticles_;
    freeParticles_ = &p;
}

void ShapeSpray::placeEmitter() {
    if (!pathModel || !pathModel->path) return;
    vg::Path& path = *pathModel->path;
    // pathPosition is a percentage: 25 on a path of length 80 places the emitter at distance 20.
    const double distance = path.getLength() * pathPosition / 100;
    math::Vec2 point, tangent;
    path.getPointAtDistance(int64_t(path.commands().size()), float(distance), point, tangent);
    // Uses the model's local matrix, not its world matrix.
    emitterPosition = pathModel->transform().localMatrix.transformPoint(point);
}

void ShapeSpray::emit() {
    if (!emitterPath) return;
    const float c = std::cos(emitterRotation) * emitterScale, s = std::sin(emitterRotation) * emitterScale;
    const math::Mat3 r{{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
    // Halves round away from zero. The count stays a float until it is
    // bounded by the pool: a huge or non-finite emitCount from an envelope
    // would overflow an integer conversion.
    const float wanted = std::round(emitCount + emitRemainder);
    // With no remainder, emitCount 2.4 gives 2 particles and a remainder of 0.4.
    emitRemainder = std::isfinite(wanted) ? emitCount - wanted : 0;
    // emitCount is used up by each update and has to be set again for a further burst.
    emitCount = 0;
    if (!(wanted >= 1) || !std::isfinite(wanted)) return;
    // Spaces the points evenly from distance 0 by the wanted count: length 100 and 4 wanted give
    // 0, 25, 50 and 75.
    const double step = emitterPath->getLength() / wanted;
    // Capped by poolSize while still a float, so the int conversion stays in range; the loop also
    // stops when the free list empties.
    const int n = int(std::min(wanted, float(poolSize)));
    for (int i = 0; i < n && freeParticles_; ++i) {
        SprayParticle* p = freeParticles_;
        freeParticles_ = p->next;
        p->previous = nullptr;
        p->next = activeParticles_;
        if (activeParticles_) activeParticles_->previous = p;
        activeParticles_ = p;
        math::Vec2 q, tangent;
        emitterPath->getPointAtDistance(int64_t(emitterPath->commands().size()), float(i * step), q, tangent);
        p->position = r.transformPoint(q);
        // The direction comes from the rotated point, negated and rotated once more, and is taken
        // before the emitter offset is added.
        p->direction = simulation::normalise(r.transformVector(-p->position));
        p->position += emitterPosition;
        p->speed = particleSpeed;
        p->decay = particleDecay;
        p->life = particleDecay;
        p->size = particleSize;
    }
}

void ShapeSpray::draw(vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform) {
    // busy_ stops a source that holds this spray from drawing it again inside itself.
    if (!emitterPath || !pathModel || sources.empty() || busy_) return;
    busy_ = true;
    NodeTransform copy = transform;
    for (const SprayParticle* p = activeParticles_; p; p = p->next) {
        // Each particle is scaled uniformly by its size times emitterScale; there is no rotation.
        const float scale = p->size * emitterScale;
        const math::Mat3 placement{{{scale, 0, p->position.x}, {0, scale, p->position.y}, {0, 0, 1}}};
        for (const auto& source : sources) {
            if (!source) continue;
            const NodeTransform& own = source->transform();
            copy.worldMatrix = transform.worldMatrix * (placement * own.localMatrix);
            copy.fillPaintWorldMatrix = own.fillPaintWorldMatrix;
            copy.strokePaintWorldMatrix = own.strokePaintWorldMatrix;
            source->draw(context, viewMatrix, copy);
        }
    }
    busy_ = false;
}

// A fixed unit box, whatever the particles or sources cover.
void ShapeSpray::computeBounds() { setLocalBounds(math::Box2({-1, -1}, {1, 1})); }

void ShapeSpray::prepare(vg::Context& context) {
    // Uses the same guard as draw, so a source that holds this spray is not prepared without end.
    if (busy_) return;
    busy_ = true;
    for (const auto& source : sources)
        if (source) source->prepare(context);
    busy_ = false;
}

} // namespace tyx::svg
