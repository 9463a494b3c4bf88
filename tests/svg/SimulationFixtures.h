#pragma once

#include <string>
#include <vector>

#include "SceneFixtures.h"
#include "math/Mat3.h"
#include "svg/Drawable.h"

namespace tyx::test {

// A drawable that records the world matrix of every draw and the number of
// draws, so that placement can be checked without a GL context.
class RecordingShape : public svg::Drawable {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    core::Ref<svg::Node> clone() const override;
    void draw(vg::Context&, const math::Mat3&, const svg::NodeTransform& transform) override {
        drawn.push_back(transform.worldMatrix);
    }
    void computeBounds() override {}

    std::vector<math::Mat3> drawn;
};

// Every byte of an object record written through the factory.
std::string objectBytes(const core::Object& object);

} // namespace tyx::test
