/*
 * Streams, links, prepares and steps a spring system. Reading fills points_ and pointNodes_ side
 * by side and rejects springs that name missing points. link then compacts out points whose node
 * record did not resolve and renumbers the springs. prepare seeds every point from its node's
 * bounds and fixes each spring's working length. After that, each update runs integrate, collide
 * and relax in that order and writes each point's offset into its node.
 */
#include "svg/simulation/SpringSystem.h"

#include <cmath>

#include "core/Factory.h"
#include "core/Log.h"
#include "svg/simulation/SimulationMath.h"
#include "svg/simulation/SpringConstraintFunction.h"
#include "svg/simulation/SpringForceFunction.h"
#include "svg/simulation/SpringPhysicsFunction.h"

namespace tyx::svg {

class SpringSystemCreator final : public core::CreatorFor<SpringSystem> {};
static SpringSystemCreator springSystemCreator;

namespace {

constexpr io::ChunkHeader header("SPRG", 1, 1);
// Each step is 1/60 of a time unit: the force is scaled by 1/3600.
constexpr float forceScale = 0.0002777778f;
constexpr double largestStep = 0.5;

bool countWithin(uint64_t count, uint64_t limit, const char* what) {
    if (count <= limit) return true;
    core::Log::instance().print("SVG: spring system lists %llu %s; at most %llu are read",
                                static_cast<unsigned long long>(count), what, static_cast<unsigned long long>(limit));
    return false;
}

// An empty or non-finite box gives the origin, so a node whose bounds were never computed puts its
// point at (0,0).
math::Vec2 boundsCentre(const Node& node) {
    const math::Box2& b = node.localBounds();
    if (b.isEmpty() || !simulation::isFinite(b.min) || !simulation::isFinite(b.max)) return {0, 0};
    return b.center();
}

} // namespace

// A spring record: pointA, pointB (i32) and restLength (f32), 12 bytes.
template <class Ar, class S>
requires std::is_same_v<std::remove_const_t<S>, SpringSystem::Spring>
bool fields(Ar& ar, S& spring) { return ar(spring.pointA, spring.pointB, spring.restLength); }

SpringSystem::SpringSystem() = default;

SpringSystem::~SpringSystem() = default;

// "SPRG", node data, the optional force, constraint and physics functions
// (object records), the point count and per point its node's pointer
// record, position (two f32), fixed and spare (a byte each); the spring
// count and per spring pointA, pointB (i32) and restLength (f32).
template <class Self, class Ar> bool SpringSystem::describe(Self& self, Ar& ar) {
    if (!ar.chunk(header) || !Node::fields(self, ar) || !ar.optionalObject(self.forceFunction) ||
        !ar.optionalObject(self.constraintFunction) || !ar.optionalObject(self.physicsFunction))
        return false;
    if constexpr (Ar::reading) {
        uint64_t count = 0;
        if (!ar(count) || !countWithin(count, maxPoints, "points")) return false;
        self.points_.clear();
        self.pointNodes_.clear();
        for (uint64_t i = 0; i < count; ++i) {
            Point& p = self.points_.emplace_back();
            // The pointer record is appended to pointNodes_ in the same iteration as the point, so
            // index i of both lists names the same point.
            if (!core::Factory::instance().readPointerIntoList(ar.stream(), self.pointNodes_) ||
                !ar(p.storedPosition, p.fixed, p.spare))
                return false;
        }
        if (!ar(count) || !countWithin(count, maxSprings, "springs")) return false;
        self.springs_.clear();
        for (uint64_t i = 0; i < count; ++i)
            if (!ar(self.springs_.emplace_back())) return false;
        // Springs are checked only after all points are read, since each index must be valid
        // against the final point count.
        return self.springsValid();
    } else {
        if (!ar(uint64_t(self.points_.size()))) return false;
        for (size_t i = 0; i < self.points_.size(); ++i) {
            const Point& p = self.points_[i];
            if (!ar.pointer(self.pointNodes_[i]) || !ar(p.storedPosition, p.fixed, p.spare)) return false;
        }
        return ar.list(self.springs_);
    }
}

TYX_DEFINE_FIELDS(SpringSystem)

bool SpringSystem::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool SpringSystem::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

// A spring naming a point that does not exist would index outside the
// points in every step.
bool SpringSystem::springsValid() const {
    const int64_t count = int64_t(points_.size());
    for (const Spring& s : springs_) {
        if (s.pointA < 0 || s.pointA >= count || s.pointB < 0 || s.pointB >= count) {
            core::Log::instance().print("SVG: spring system \"%s\": a spring joins points %d and %d of %lld",
                                        name().c_str(), s.pointA, s.pointB, static_cast<long long>(count));
            return false;
        }
    }
    return true;
}

core::Ref<Node> SpringSystem::clone() const { return nullptr; }

int32_t SpringSystem::addPoint(core::Ref<Node> node, bool fixed) {
    Point& point = points_.emplace_back();
    point.fixed = fixed;
    pointNodes_.push_back(std::move(node));
    return int32_t(points_.size() - 1);
}

bool SpringSystem::addSpring(int32_t a, int32_t b, float restLength) {
    const int32_t count = int32_t(points_.size());
    if (a < 0 || a >= count || b < 0 || b >= count) return false;
    // length starts equal to restLength until prepare copies or measures it.
    springs_.push_back({a, b, restLength, restLength});
    return true;
}

void SpringSystem::link() {
    Node::link();
    if (physicsFunction) physicsFunction->dropUnresolved();
    // newIndex maps each old point index to its place after compaction, or to -1 for a dropped
    // point.
    std::vector<int32_t> newIndex(points_.size(), -1);
    size_t kept = 0;
    for (size_t i = 0; i < points_.size(); ++i) {
        if (!pointNodes_[i]) continue;
        newIndex[i] = int32_t(kept);
        points_[kept] = points_[i];
        pointNodes_[kept] = std::move(pointNodes_[i]);
        ++kept;
    }
    if (kept == points_.size()) return;
    core::Log::instance().print("SVG: spring system \"%s\": %zu points follow no node and are dropped", name().c_str(),
                                points_.size() - kept);
    points_.resize(kept);
    pointNodes_.resize(kept);
    // Springs are renumbered through newIndex and removed when either end was dropped. Their
    // indices were range-checked on reading or by addSpring, so newIndex is indexed within bounds.
    std::erase_if(springs_, [&](Spring& s) {
        s.pointA = newIndex[size_t(s.pointA)];
        s.pointB = newIndex[size_t(s.pointB)];
        return s.pointA < 0 || s.pointB < 0;
    });
}

void SpringSystem::releaseLinks() {
    // The list keeps its length, filled with nulls, so it stays parallel to points_; update skips
    // the null nodes.
    pointNodes_.assign(pointNodes_.size(), nullptr);
    if (physicsFunction) physicsFunction->releaseNodes();
    Node::releaseLinks();
}

void SpringSystem::prepare() {
    for (size_t i = 0; i < points_.size(); ++i) {
        Point& p = points_[i];
        // All three positions start equal, so the first step carries no velocity; a point without
        // a node starts at the origin.
        p.restPosition = p.position = p.previousPosition =
            pointNodes_[i] ? boundsCentre(*pointNodes_[i]) : math::Vec2{};
    }
    // Points at (0,0) and (3,4) with restLength 0 give a length of 5 x 1.01 = 5.05.
    for (Spring& s : springs_)
        s.length = s.restLength > 0
                       ? s.restLength
                       : (points_[size_t(s.pointA)].position - points_[size_t(s.pointB)].position).length() * 1.01f;
    if (physicsFunction) physicsFunction->prepare();
}

void SpringSystem::update(double time) {
    Node::update(time);
    const double d = std::fabs(time - lastTime_);
    lastTime_ = time;
    // The range is written as a negated test so that a NaN difference also skips the step.
    // lastTime_ is already updated, so after a skipped jump the next small move steps again.
    if (!(d >= 1e-20 && d <= largestStep)) return;
    if (forceFunction && !points_.empty()) integrate();
    if (physicsFunction) collide();
    if (constraintFunction && !springs_.empty()) relax();
    for (size_t i = 0; i < points_.size(); ++i)
        if (Node* node = pointNodes_[i].get())
            node->transform().translationOffset = points_[i].position - points_[i].restPosition;
}

void SpringSystem::integrate() {
    const math::Vec2 force = forceFunction->force;
    for (Point& p : points_) {
        // force is stored on fixed points too, though only free points move.
        p.force = force;
        if (p.fixed) continue;
        const math::Vec2 v = p.position - p.previousPosition;
        p.previousPosition = p.position;
        // In this Verlet step the last move is repeated and the force is added. From rest with
        // force (0, 3600), a point moves 1 unit along y, then 2 more on the next step.
        p.position += v + p.force * forceScale;
    }
}

void SpringSystem::collide() {
    for (Point& p : points_)
        if (!p.fixed) p.fixed = physicsFunction->collide(p.previousPosition, p.position);
}

// One pass over the springs in order. A spring of no rest length (two
// points prepared at the same place) has no direction to push along and is
// skipped rather than dividing by zero.
void SpringSystem::relax() {
    for (const Spring& s : springs_) {
        if (!(s.length > simulation::tiny)) continue;
        Point& a = points_[size_t(s.pointA)];
        Point& b = points_[size_t(s.pointB)];
        const math::Vec2 delta = a.position - b.position;
        const float dist = delta.length();
        if (std::fabs(dist - s.length) >= simulation::tiny) {
            // Both ends move by the same share of delta in opposite directions: towards each other
            // when stretched (k < 0) and apart when squeezed.
            const float k = (dist - s.length) / s.length * -0.5f;
            a.position += delta * k;
            b.position -= delta * k;
        }
        // Fixed ends are put back after each spring, so a spring on a fixed point moves only its
        // free end.
        if (a.fixed) a.position = a.previousPosition;
        if (b.fixed) b.position = b.previousPosition;
    }
}

} // namespace tyx::svg
