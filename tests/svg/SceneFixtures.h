#pragma once

#include <sstream>
#include <string>

#include "core/Factory.h"
#include "core/Ref.h"
#include "math/Envelope.h"
#include "svg/Drawable.h"
#include "svg/Group.h"

namespace tyx::test {

// A drawable that draws nothing: the scene tests need a concrete one.
// Stream: "TSHP" v1.0, drawable data.
class TestShape : public svg::Drawable {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    core::Ref<svg::Node> clone() const override;
    void draw(vg::Context&, const math::Mat3&, const svg::NodeTransform&) override {}
    void computeBounds() override { setLocalBounds(math::Box2({-2, -2}, {2, 2})); }
};

// An envelope that holds `value` at every time.
core::Ref<math::Envelope> constant(double value);
// An envelope through (time, value) pairs, linear between them.
core::Ref<math::Envelope> linear(std::initializer_list<std::pair<double, double>> keys);

core::Ref<svg::Group> group(const std::string& name);
core::Ref<TestShape> shape(const std::string& name);

// Writes an object record and reads it back through the factory, linked.
core::Ref<core::Object> roundTrip(const core::Object& object, std::string* bytes = nullptr);

} // namespace tyx::test
