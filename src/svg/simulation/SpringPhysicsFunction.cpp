/*
 * Holds, streams and applies the colliders of a spring system. Reading fills colliders and
 * colliderNodes side by side, one kind and one node pointer record each. dropUnresolved removes
 * entries whose node did not resolve. prepare takes each shape from its node's local bounds, and
 * collide runs every usable collider over one point per call. Writing and preparing index
 * colliderNodes by the collider's position, so the two lists must stay the same length.
 */
#include "svg/simulation/SpringPhysicsFunction.h"

#include <algorithm>
#include <cmath>

#include "core/Log.h"
#include "svg/Node.h"
#include "svg/simulation/SimulationMath.h"

namespace tyx::svg {

class SpringPhysicsFunctionCreator final : public core::CreatorFor<SpringPhysicsFunction> {};
static SpringPhysicsFunctionCreator springPhysicsFunctionCreator;

namespace {

constexpr io::ChunkHeader header("SPRP", 1, 1);

// Inside or on the circle, the point is pushed out to the boundary along the line from the centre:
// with centre (0,0) and radius 2, a point at (1,0) ends at (2,0). A point exactly at the centre
// has a zero direction and does not move.
void collideCircle(const SpringPhysicsFunction::Collider& c, math::Vec2& pos) {
    const math::Vec2 d = pos - c.centre;
    const float length = d.length();
    if (length <= c.radius) pos += simulation::normalise(d) * (c.radius - length);
}

// Throws the point back past its previous position when its move ends in
// the box.
void collideBox(const SpringPhysicsFunction::Collider& c, math::Vec2 prev, math::Vec2& pos) {
    const math::Box2& b = c.box;
    if (pos.x < b.min.x || pos.x > b.max.x || pos.y < b.min.y || pos.y > b.max.y) return;
    math::Vec2 lo{std::min(prev.x, pos.x), std::min(prev.y, pos.y)};
    const math::Vec2 hi{std::max(prev.x, pos.x), std::max(prev.y, pos.y)};
    if (!(lo.x < b.max.x && lo.y < b.max.y && hi.x > b.min.x)) return;
    lo = {std::max(lo.x, b.min.x), std::max(lo.y, b.min.y)};
    // The part of the move's rectangle inside the box must have positive width and height. For
    // example, with prev (0,0), pos (1,1) and box (0.5,0.5)-(2,2), lo clamps to (0.5,0.5) and hi
    // is (1,1), so the bounce runs.
    if (hi.y > b.min.y && lo.x < std::min(hi.x, b.max.x) && lo.y < std::min(hi.y, b.max.y)) {
        const math::Vec2 back = prev - pos;
        // The point lands beyond prev, away from pos, by |back| x min(|back|/2, 0.9). In the
        // example back is (-1,-1), the factor is about 0.707, and pos becomes about (-0.71,-0.71).
        pos = prev + back * std::min(back.length() * 0.5f, 0.9f);
    }
}

} // namespace

template <class Self, class Ar> bool SpringPhysicsFunction::fields(Self& self, Ar& ar) {
    if (!ar.chunk(header) || !ar(self.sticky)) return false;
    if constexpr (Ar::reading) {
        uint64_t count = 0;
        if (!ar(count)) return false;
        // The count is checked before any collider is built, so an oversized count fails without
        // appending anything.
        if (count > maxColliders) {
            core::Log::instance().print("SVG: spring physics lists %llu colliders; at most %llu are read",
                                        static_cast<unsigned long long>(count),
                                        static_cast<unsigned long long>(maxColliders));
            return false;
        }
        // Both lists are cleared together so that each collider stays paired with the pointer
        // record read right after its kind.
        self.colliders.clear();
        self.colliderNodes.clear();
        for (uint64_t i = 0; i < count; ++i) {
            Collider& collider = self.colliders.emplace_back();
            if (!ar(collider.kind) || !core::Factory::instance().readPointerIntoList(ar.stream(), self.colliderNodes))
                return false;
        }
        return true;
    } else {
        if (!ar(uint64_t(self.colliders.size()))) return false;
        for (size_t i = 0; i < self.colliders.size(); ++i)
            if (!ar(self.colliders[i].kind) || !ar.pointer(self.colliderNodes[i])) return false;
        return true;
    }
}

bool SpringPhysicsFunction::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool SpringPhysicsFunction::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

void SpringPhysicsFunction::addCollider(uint64_t kind, core::Ref<Node> node) {
    colliders.emplace_back().kind = kind;
    colliderNodes.push_back(std::move(node));
}

void SpringPhysicsFunction::dropUnresolved() {
    size_t kept = 0;
    for (size_t i = 0; i < colliders.size(); ++i) {
        if (!colliderNodes[i]) continue;
        colliders[kept] = colliders[i];
        colliderNodes[kept] = std::move(colliderNodes[i]);
        ++kept;
    }
    colliders.resize(kept);
    colliderNodes.resize(kept);
}

void SpringPhysicsFunction::prepare() {
    for (size_t i = 0; i < colliders.size(); ++i) {
        if (!colliderNodes[i]) continue;
        Collider& c = colliders[i];
        const math::Box2& bounds = colliderNodes[i]->localBounds();
        c.usable = !bounds.isEmpty() && simulation::isFinite(bounds.min) && simulation::isFinite(bounds.max);
        if (!c.usable) continue;
        if (c.kind == Circle) {
            c.centre = bounds.center();
            // A radius that is already positive is kept, so a second prepare does not follow
            // changed bounds. Bounds (0,0)-(6,8) give centre (3,4) and radius 5.
            if (c.radius <= 0) c.radius = bounds.size().length() * 0.5f;
        } else if (c.kind == Box) {
            c.box = bounds;
        }
    }
}

bool SpringPhysicsFunction::collide(math::Vec2 previous, math::Vec2& position) const {
    for (const Collider& c : colliders) {
        if (!c.usable) continue;
        if (c.kind == Circle)
            collideCircle(c, position);
        else if (c.kind == Box)
            collideBox(c, previous, position);
    }
    const math::Vec2 moved = previous - position;
    // previous is where the point was before this step moved it, so the test covers the whole
    // step, collisions included.
    return sticky && dot(moved, moved) < 1e-20f;
}

void SpringPhysicsFunction::releaseNodes() {
    // The colliders go with their nodes, so after this collide moves nothing.
    colliders.clear();
    colliderNodes.clear();
}

} // namespace tyx::svg
