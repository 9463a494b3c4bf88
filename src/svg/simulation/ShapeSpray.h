#pragma once

#include <vector>

#include "svg/Drawable.h"
#include "svg/simulation/PoolReservation.h"

namespace tyx::vg {
class Path;
}

namespace tyx::svg {

class Model;

// A small particle effect of its own: particles start at evenly spaced
// points of an emitter outline (a path the spray owns, turned by
// emitterRotation and scaled by emitterScale) placed at a point travelling
// along another model's path, fly towards the outline's origin, slow down,
// shrink and die within a second. Every live particle is drawn as a copy of
// every source drawable.
//
// Time steps are clamped to 1/60 of a unit, so the effect depends on the
// sequence of updates, not only on the time. The pool of poolSize records
// is made when the spray is read or cloned; a spray made otherwise emits
// nothing until setUpPool().
//
// Stream: "SHSP" v1.2 (any version read); layout in ShapeSpray::describe.
// Writing needs the emitter path and the path model (their records have no
// presence byte): without either it fails with a log line.
class ShapeSpray : public Drawable {
public:
    static constexpr size_t poolSize = 4096;

    struct SprayParticle {
        math::Vec2 position;
        math::Vec2 direction; // unit length
        float speed = 0;
        float decay = 0;
        float size = 0;
        float life = 0;
        SprayParticle* previous = nullptr;
        SprayParticle* next = nullptr;
    };

    ShapeSpray();
    ~ShapeSpray() override;

    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(ShapeSpray);
    // The clone owns a copy of the emitter path and takes its drawable
    // children as its sources; it starts without particles.
    core::Ref<Node> clone() const override;
    // Node update (controllers), then age and move the particles by
    // min(1/60, |time - lastTime|), place the emitter on the path model and
    // emit emitCount particles.
    void update(double time) override;
    void draw(vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform) override;
    // (-1, -1)-(1, 1), whatever the particles.
    void computeBounds() override;
    // Prepares every source, in order.
    void prepare(vg::Context& context) override;
    void releaseLinks() override;

    // Makes the pool hold poolSize free records. False, with no pool, when
    // the process-wide budget of particle pools cannot hold it.
    bool setUpPool();
    size_t liveCount() const;
    SprayParticle* activeParticles() const { return activeParticles_; }
    SprayParticle* freeParticles() const { return freeParticles_; }

    std::vector<core::Ref<Drawable>> sources; // drawn for every particle, not owned
    core::Ref<vg::Path> emitterPath;          // the emitter outline, owned
    core::Ref<Model> pathModel;               // along whose path the emitter travels
    double pathPosition = 0;                  // percent of the path model's length
    math::Vec2 emitterPosition{0, 0};         // computed by update
    bool spareFlag = false;                   // kept and written back only
    float particleSpeed = 0;                  // units per second
    float particleDecay = 0;                  // per second, off speed and life; also the initial life
    float emitCount = 0;                      // emitted at the next update, then 0
    float particleSize = 1;
    float sizeDecay = 0; // per second
    float emitterScale = 1;
    float emitterRotation = 0; // radians
    float emitRemainder = 0;   // rounding remainder of the last emission
    double lastTime = 0;

private:
    void age(float dt);
    void placeEmitter();
    void emit();
    void freeParticle(SprayParticle& particle);

    std::vector<SprayParticle> pool_;
    PoolReservation reservation_;
    SprayParticle* activeParticles_ = nullptr;
    SprayParticle* freeParticles_ = nullptr;
    // Set while draw() or prepare() runs: a spray reached again through its
    // own sources does nothing instead of recursing without end.
    bool busy_ = false;
};

} // namespace tyx::svg
