/*
 * Runs the particle system. describe reads or writes the record and sizes the pool, link cleans
 * the shared emitter, force and collider lists, update turns the time into dt_, and step uses that
 * dt_ to emit from each emitter, integrate, then apply the forces and colliders in list order.
 * Particles live in one vector pool, threaded into a free and a live list by prev/next pointers:
 * emit moves records from the free head to the live head, and free moves them back. After
 * setMaxParticles nothing more is allocated. draw walks the live list.
 */
#include "svg/simulation/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "core/Factory.h"
#include "core/Log.h"
#include "svg/simulation/ParticleCollider.h"
#include "svg/simulation/ParticleEmitter.h"
#include "svg/simulation/ParticleForce.h"
#include "svg/simulation/SimulationMath.h"

namespace tyx::svg {

class ParticleSystemCreator final : public core::CreatorFor<ParticleSystem> {};
static ParticleSystemCreator particleSystemCreator;

namespace {

constexpr io::ChunkHeader header("PSYS", 1, 2);
constexpr float pi = 3.1415927f;

// Checks a count read from the stream against its limit and logs when it is passed, so the read
// fails before any list or the pool is sized from that count.
bool countWithin(uint64_t count, uint64_t limit, const char* what) {
    if (count <= limit) return true;
    core::Log::instance().print("SVG: particle system lists %llu %s; at most %llu are read",
                                static_cast<unsigned long long>(count), what, static_cast<unsigned long long>(limit));
    return false;
}

// The pointer records of one list, after all three counts.
template <class T> bool readList(core::ObjectReader& ar, uint64_t count, std::vector<core::Ref<T>>& list) {
    // The old entries are cleared first, so a read replaces the list; the first record that fails
    // stops the read at once.
    list.clear();
    for (uint64_t i = 0; i < count; ++i)
        if (!core::Factory::instance().readPointerIntoList(ar.stream(), list)) return false;
    return true;
}

template <class T> bool writeList(core::ObjectWriter& ar, const std::vector<core::Ref<T>>& list) {
    for (const auto& item : list)
        if (!ar.pointer(item)) return false;
    return true;
}

// Removes unresolved entries and later repeats of an entry, keeping order.
template <class T>
void dropEmptyAndRepeated(std::vector<core::Ref<T>>& list, const std::string& name, const char* what) {
    // Keyed by raw pointer: the first occurrence is kept and every later one with the same object
    // is removed and logged, so [A, B, A, null] becomes [A, B].
    std::unordered_set<const T*> seen;
    std::erase_if(list, [&](const core::Ref<T>& item) {
        if (!item) return true;
        if (seen.insert(item.get()).second) return false;
        core::Log::instance().print("SVG: particle system \"%s\" lists %s \"%s\" twice; the repeat is dropped",
                                    name.c_str(), what, item->name().c_str());
        return true;
    });
}

} // namespace

ParticleSystem::ParticleSystem() = default;

ParticleSystem::~ParticleSystem() = default;

// "PSYS", drawable data (geometryScale included), damping (f64),
// maxParticles, then the emitter, force and collider counts (u64 each)
// followed by the three lists of pointer records in that order.
template <class Self, class Ar> bool ParticleSystem::describe(Self& self, Ar& ar) {
    if (!ar.chunk(header) || !Drawable::fields(self, ar) || !ar(self.damping_)) return false;
    if constexpr (Ar::reading) {
        uint64_t particles = 0, emitters = 0, forces = 0, colliders = 0;
        if (!ar(particles, emitters, forces, colliders)) return false;
        // Any count past its limit fails the whole read; the particle limit is the same one
        // setMaxParticles applies.
        if (!countWithin(particles, maxParticlesLimit, "particles") || !countWithin(emitters, maxListed, "emitters") ||
            !countWithin(forces, maxListed, "forces") || !countWithin(colliders, maxListed, "colliders"))
            return false;
        // The pool is made once the records are read, so that a cut file
        // fails before anything large is allocated.
        return readList(ar, emitters, self.emitters_) && readList(ar, forces, self.forces_) &&
               readList(ar, colliders, self.colliders_) && self.setMaxParticles(particles);
    } else {
        // The pool size is written as the particle count, so the maximum, not the live count,
        // round-trips.
        return ar(uint64_t(self.pool_.size()), uint64_t(self.emitters_.size()), uint64_t(self.forces_.size()),
                  uint64_t(self.colliders_.size())) &&
               writeList(ar, self.emitters_) && writeList(ar, self.forces_) && writeList(ar, self.colliders_);
    }
}

TYX_DEFINE_FIELDS(ParticleSystem)

bool ParticleSystem::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool ParticleSystem::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Node> ParticleSystem::clone() const {
    // copyTo builds a fresh pool of the same size, so the clone starts with no live particles and
    // holds its own reservation.
    core::Ref<ParticleSystem> copy(new ParticleSystem);
    copyTo(*copy);
    return copy;
}

void ParticleSystem::copyTo(Node& target) const {
    if (auto* system = dynamic_cast<ParticleSystem*>(&target)) {
        system->damping_ = damping_;
        // The lists are shared: the clone points at the same emitter, force and collider nodes.
        system->emitters_ = emitters_;
        system->forces_ = forces_;
        system->colliders_ = colliders_;
        // When the budget refuses this size, the clone ends with an empty pool and only the log
        // shows it.
        system->setMaxParticles(pool_.size());
    }
    Drawable::copyTo(target);
}

void ParticleSystem::link() {
    Node::link();
    dropEmptyAndRepeated(emitters_, name(), "emitter");
    dropEmptyAndRepeated(forces_, name(), "force");
    dropEmptyAndRepeated(colliders_, name(), "collider");
}

void ParticleSystem::releaseLinks() {
    // Live particles point at drawables held by the emitters.
    resetPool();
    emitters_.clear();
    forces_.clear();
    colliders_.clear();
    Drawable::releaseLinks();
}

bool ParticleSystem::setMaxParticles(uint64_t count) {
    bool ok = true;
    if (count > maxParticlesLimit) {
        core::Log::instance().print("SVG: particle system \"%s\": %llu particles asked, at most %llu", name().c_str(),
                                    static_cast<unsigned long long>(count),
                                    static_cast<unsigned long long>(maxParticlesLimit));
        ok = false;
    } else if (!reservation_.reserve(size_t(count) * sizeof(Particle))) {
        core::Log::instance().print("SVG: particle system \"%s\": a pool of %llu particles passes the budget of "
                                    "%zu bytes for all pools",
                                    name().c_str(), static_cast<unsigned long long>(count),
                                    PoolReservation::budgetBytes);
        ok = false;
    }
    // On a refusal the reservation is given back and the pool below ends empty; the old pool is
    // never kept.
    if (!ok) {
        count = 0;
        reservation_.release();
    }
    pool_.clear();
    // Drops the old storage before the new one is made, keeping the memory in use close to what
    // the reservation counts.
    pool_.shrink_to_fit();
    pool_.resize(size_t(count));
    resetPool();
    return ok;
}

void ParticleSystem::resetPool() {
    for (size_t i = 0; i < pool_.size(); ++i) {
        pool_[i] = Particle{};
        // Each record links to the next, so a pool of 3 gives the free list 0 -> 1 -> 2 -> null.
        pool_[i].next = i + 1 < pool_.size() ? &pool_[i + 1] : nullptr;
    }
    freeList_ = pool_.empty() ? nullptr : pool_.data();
    liveList_ = nullptr;
    // Resetting lastTime makes the next update give a step of 0.
    lastTime_ = initialTime;
    dt_ = 0;
}

size_t ParticleSystem::liveCount() const {
    size_t count = 0;
    for (const Particle* p = liveList_; p; p = p->next)
        ++count;
    return count;
}

void ParticleSystem::update(double time) {
    Drawable::update(time);
    // min keeps dt at 0 when time goes back and on the first update after a reset: lastTime 1e10
    // gives time - time = 0; going from 2.0 to 2.5 gives 0.5, from 2.5 back to 1.0 gives 0.
    dt_ = time - std::min(time, lastTime_);
    lastTime_ = time;
}

void ParticleSystem::step() {
    // The negated test also skips a NaN dt.
    if (!(dt_ > 0)) return;
    for (const auto& emitter : emitters_)
        emit(*emitter, dt_);
    integrate(dt_);
    // Forces and colliders see the particles after they moved, including those spawned in this
    // step.
    for (const auto& force : forces_)
        force->apply(dt_, liveList_);
    for (const auto& collider : colliders_)
        collider->apply(dt_, liveList_);
}

void ParticleSystem::emit(ParticleEmitter& emitter, double dt) {
    emitter.accumulate(dt);
    // Emission stops when the pool runs dry and the leftover stays pending for the next step:
    // pending 3.7 with two free records emits two and leaves 1.7.
    while (emitter.pending() >= 1 && freeList_) {
        Particle* p = freeList_;
        // The new record goes to the head of the live list, so the newest particles are walked and
        // drawn first.
        freeList_ = p->next;
        p->prev = nullptr;
        p->next = liveList_;
        if (liveList_) liveList_->prev = p;
        liveList_ = p;
        emitter.spawn(dt, *p);
    }
}

// Moves and ages every live particle and frees the dead in the same walk.
// A particle whose size, life or position is no longer a number dies too,
// so a bad envelope value cannot keep records busy for good.
void ParticleSystem::integrate(double dt) {
    // Damping is linear per step: damping 0.01 and dt 0.5 give c = 0.995; c turns negative once
    // damping x dt passes 1.
    const float c = float(1 - damping_ * dt);
    const float step = float(dt);
    Particle* p = liveList_;
    while (p) {
        // next is read first because free relinks p onto the free list.
        Particle* next = p->next;
        p->previousPosition = p->position;
        p->position += p->velocity * (step * p->speed);
        p->size -= step * p->shrink;
        p->velocity *= c;
        p->life -= step;
        // The negated comparisons make a NaN life or size count as dead.
        if (!(p->life >= 0) || !(p->size >= 0.01f) || !simulation::isFinite(p->position)) free(*p);
        p = next;
    }
}

void ParticleSystem::free(Particle& p) {
    // Unlinks p from the live list, moving the head when p is first, then pushes p onto the free
    // head.
    if (p.prev)
        p.prev->next = p.next;
    else
        liveList_ = p.next;
    if (p.next) p.next->prev = p.prev;
    p.prev = nullptr;
    p.next = freeList_;
    freeList_ = &p;
}

void ParticleSystem::draw(vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform) {
    // A particle drawable that is this system, or holds it, would draw it
    // again without end.
    if (drawing_) return;
    drawing_ = true;
    NodeTransform copy = transform;
    for (const Particle* p = liveList_; p; p = p->next) {
        Drawable* drawable = p->drawable;
        if (!drawable) continue;
        // The velocity's angle plus pi, so the drawable is turned against the motion; a particle
        // at rest gets theta = pi.
        const float theta = std::atan2(p->velocity.y, p->velocity.x) + pi;
        const float c = std::cos(theta) * p->size, s = std::sin(theta) * p->size;
        // Rotation by theta scaled by size, then a move to the particle: size 2 at theta = pi
        // gives c = -2 and s near 0.
        const math::Mat3 placement{{{c, -s, p->position.x}, {s, c, p->position.y}, {0, 0, 1}}};
        const NodeTransform& own = drawable->transform();
        // System world matrix, then the particle placement, then the drawable's own local matrix;
        // the drawable's paint matrices are used unchanged.
        copy.worldMatrix = transform.worldMatrix * placement * own.localMatrix;
        copy.fillPaintWorldMatrix = own.fillPaintWorldMatrix;
        copy.strokePaintWorldMatrix = own.strokePaintWorldMatrix;
        drawable->draw(context, viewMatrix, copy);
    }
    drawing_ = false;
}

void ParticleSystem::computeBounds() {
    math::Box2 bounds;
    // Drawable children get their bounds computed before these are merged, so the box reflects
    // their current shape.
    for (Node* child = firstChild(); child; child = child->nextSibling()) {
        if (auto* drawable = dynamic_cast<Drawable*>(child)) drawable->computeBounds();
        bounds.add(child->localBounds());
    }
    setLocalBounds(bounds);
}

} // namespace tyx::svg
