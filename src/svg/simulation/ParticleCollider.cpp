/*
 * Gives the abstract collider node its stored strength, its copy and its per-frame update, leaving
 * the shape and apply() to subclasses; update has to run before apply for strength to follow its
 * envelope at that time.
 */
#include "svg/simulation/ParticleCollider.h"

#include "svg/Controller.h"

namespace tyx::svg {

ParticleCollider::ParticleCollider() { setLocalBounds(math::Box2({-1, -1}, {1, 1})); }

template <class Self, class Ar> bool ParticleCollider::describe(Self& self, Ar& ar) {
    return Node::fields(self, ar) && ar(self.strength) && optionalEnvelope(ar, self.strengthEnvelope);
}

TYX_DEFINE_FIELDS(ParticleCollider)

void ParticleCollider::copyTo(Node& target) const {
    if (auto* collider = dynamic_cast<ParticleCollider*>(&target)) {
        collider->strength = strength;
        collider->strengthEnvelope = copyEnvelope(strengthEnvelope);
    }
    // Runs even when the target is not a ParticleCollider, so the node data is copied in every
    // case.
    Node::copyTo(target);
}

void ParticleCollider::update(double time) {
    Node::update(time);
    drive(strengthEnvelope, time, strength);
}

} // namespace tyx::svg
