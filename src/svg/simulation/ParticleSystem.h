#pragma once

#include <cstdint>
#include <vector>

#include "svg/Drawable.h"
#include "svg/simulation/Particle.h"
#include "svg/simulation/PoolReservation.h"

namespace tyx::svg {

class ParticleCollider;
class ParticleEmitter;
class ParticleForce;

// A drawable that owns a fixed pool of particles, spawns them from emitter
// nodes, moves them, lets force and collider nodes act on them and draws
// every live particle as a copy of its emitter's particle drawable, turned
// along its motion and scaled by its size.
//
// Emitters, forces and colliders are nodes of the same tree, shared (not
// owned) by the system. The renderer lists the system when prepared; each
// frame the player updates the tree (which gives the system its step length)
// and then calls step(). Particles are placed in scene coordinates by the
// emitters and drawn with the system's own world matrix applied on top.
//
// No memory is allocated while the simulation runs: the pool is made when
// the system is read or cloned, and particles move between the free and the
// live list by relinking.
//
// Stream: "PSYS" v1.2 (any version read); layout in ParticleSystem::describe.
class ParticleSystem : public Drawable {
public:
    // A pool larger than this is refused when read (the read fails).
    static constexpr uint64_t maxParticlesLimit = 1000000;
    // Emitters, forces and colliders each; longer lists fail the read.
    static constexpr uint64_t maxListed = 1024;
    // lastTime of a new system: the first update gives a step of 0.
    static constexpr double initialTime = 1e10;

    ParticleSystem();
    ~ParticleSystem() override;

    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(ParticleSystem);
    core::Ref<Node> clone() const override;
    void copyTo(Node& target) const override;
    // Links the controllers; drops unresolved (null) and repeated entries
    // from the emitter, force and collider lists, keeping their order.
    void link() override;
    // The node update, then dt = time - min(time, lastTime).
    void update(double time) override;
    void draw(vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform) override;
    // The union of the children's local bounds (drawable children computed
    // first); the empty box without children.
    void computeBounds() override;
    void releaseLinks() override;

    // One simulation step with the dt of the last update: emit, move and
    // age, then forces and colliders. Nothing when dt <= 0.
    void step();

    // Makes the pool hold `count` zeroed free records (no live ones) and
    // resets lastTime. False, with an empty pool, past maxParticlesLimit or
    // the process-wide pool budget.
    bool setMaxParticles(uint64_t count);
    uint64_t maxParticles() const { return pool_.size(); }
    // Number of live particles (walks the live list).
    size_t liveCount() const;
    Particle* liveList() const { return liveList_; }
    Particle* freeList() const { return freeList_; }

    double damping() const { return damping_; }
    void setDamping(double damping) { damping_ = damping; }
    double dt() const { return dt_; }
    double lastTime() const { return lastTime_; }

    std::vector<core::Ref<ParticleEmitter>>& emitters() { return emitters_; }
    const std::vector<core::Ref<ParticleEmitter>>& emitters() const { return emitters_; }
    std::vector<core::Ref<ParticleForce>>& forces() { return forces_; }
    const std::vector<core::Ref<ParticleForce>>& forces() const { return forces_; }
    std::vector<core::Ref<ParticleCollider>>& colliders() { return colliders_; }
    const std::vector<core::Ref<ParticleCollider>>& colliders() const { return colliders_; }

private:
    void resetPool();
    void emit(ParticleEmitter& emitter, double dt);
    void integrate(double dt);
    void free(Particle& particle);

    // Stored as the single-precision 0.01 widened, as files carry it.
    double damping_ = double(0.01f);
    std::vector<core::Ref<ParticleEmitter>> emitters_;
    std::vector<core::Ref<ParticleForce>> forces_;
    std::vector<core::Ref<ParticleCollider>> colliders_;
    std::vector<Particle> pool_;
    PoolReservation reservation_;
    Particle* freeList_ = nullptr;
    Particle* liveList_ = nullptr;
    double lastTime_ = initialTime;
    double dt_ = 0;
    bool drawing_ = false; // set while draw() runs: a particle drawn inside itself draws nothing
};

} // namespace tyx::svg
