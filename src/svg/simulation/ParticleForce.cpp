/*
 * Gives the abstract force node its stored strength, its copy and its per-frame update, leaving
 * the shape and apply() to subclasses; update has to run before apply for strength to follow its
 * envelope at that time.
 */
#include "svg/simulation/ParticleForce.h"

#include "svg/Controller.h"

namespace tyx::svg {

ParticleForce::ParticleForce() { setLocalBounds(math::Box2({-1, -1}, {1, 1})); }

template <class Self, class Ar> bool ParticleForce::describe(Self& self, Ar& ar) {
    return Node::fields(self, ar) && ar(self.strength) && optionalEnvelope(ar, self.strengthEnvelope);
}

TYX_DEFINE_FIELDS(ParticleForce)

void ParticleForce::copyTo(Node& target) const {
    if (auto* force = dynamic_cast<ParticleForce*>(&target)) {
        force->strength = strength;
        force->strengthEnvelope = copyEnvelope(strengthEnvelope);
    }
    // Runs even when the target is not a ParticleForce, so the node data is copied in every case.
    Node::copyTo(target);
}

void ParticleForce::update(double time) {
    Node::update(time);
    drive(strengthEnvelope, time, strength);
}

} // namespace tyx::svg
