#pragma once

#include <cstdint>
#include <vector>

#include "svg/Node.h"

namespace tyx::svg {

class SpringConstraintFunction;
class SpringForceFunction;
class SpringPhysicsFunction;

// Makes other nodes wobble, hang and bounce. Each point follows one node:
// the points move by Verlet integration under a constant force (with a force
// function), pairs of points are held at their rest distance by springs
// (with a constraint function) and are pushed out of circles and boxes (with
// a physics function). Each followed node is displaced by its point's offset
// from where preparation found it, through the node's translation offset
// (shown when its transform has HasTranslationOffset).
//
// Points live in the coordinates of the nodes' local bounds: positions,
// bound centres and collider shapes are all taken without the nodes'
// transforms.
//
// The renderer prepares the system; each update then steps it once, in
// fixed steps of 1/60 of a time unit, unless the time did not move or
// jumped by more than 0.5.
//
// Stream: "SPRG" v1.1 (any version read); layout in SpringSystem::describe.
class SpringSystem : public Node {
public:
    // Longer lists fail the read: both drive work in every update.
    static constexpr uint64_t maxPoints = 65536;
    static constexpr uint64_t maxSprings = 262144;

    // The stream carries each point's storedPosition and each spring's
    // restLength as they were read, not the running state that prepare()
    // and the steps put in position and length: a demo read, prepared and
    // written again gives the same bytes.
    struct Point {
        math::Vec2 storedPosition{0, 0};   // as read and written; the simulation does not use it
        math::Vec2 restPosition{0, 0};     // position at preparation
        math::Vec2 position{0, 0};         // current position
        math::Vec2 previousPosition{0, 0}; // position one step earlier
        math::Vec2 force{0, 0};            // force of the next step
        bool fixed = false;                // the point does not move
        bool spare = false;                // stored and written back only
    };
    struct Spring {
        int32_t pointA = 0, pointB = 0; // indices into the points
        float restLength = 0;           // as stored; 0 or less: measured by prepare()
        float length = 0;               // rest length in use, set by prepare()
    };

    SpringSystem();
    ~SpringSystem() override;

    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(SpringSystem);
    // Spring systems are not copied: null.
    core::Ref<Node> clone() const override;
    // Links the controllers; drops points whose node did not resolve (and
    // the springs on them) and such colliders of the physics function.
    void link() override;
    // The node update, then one step when the time moved by at least 1e-20
    // and at most 0.5.
    void update(double time) override;
    void releaseLinks() override;

    // Puts every point at the centre of its node's local bounds, sets each
    // spring's length to its restLength or, when that is 0 or less, to the
    // distance x 1.01, and prepares the colliders.
    void prepare();

    // Appends a point that follows `node`; its index.
    int32_t addPoint(core::Ref<Node> node, bool fixed = false);
    // False when an index is not a point's.
    bool addSpring(int32_t a, int32_t b, float restLength = 0);

    std::vector<Point>& points() { return points_; }
    const std::vector<Point>& points() const { return points_; }
    const std::vector<core::Ref<Node>>& pointNodes() const { return pointNodes_; }
    std::vector<Spring>& springs() { return springs_; }
    const std::vector<Spring>& springs() const { return springs_; }

    core::Ref<SpringForceFunction> forceFunction;
    core::Ref<SpringConstraintFunction> constraintFunction;
    core::Ref<SpringPhysicsFunction> physicsFunction;

private:
    bool springsValid() const;
    void integrate();
    void collide();
    void relax();

    std::vector<Point> points_;
    // The node each point drives, parallel to points_ (pointer records are
    // filled in place by the linker, so they live in their own list).
    std::vector<core::Ref<Node>> pointNodes_;
    std::vector<Spring> springs_;
    double lastTime_ = 0;
};

} // namespace tyx::svg
