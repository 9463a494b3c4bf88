/*
 * Test helpers for the scene tests: a concrete drawable with its own stream record, envelope
 * builders, named node makers, and a write-then-read round trip through the factory singleton.
 * TestShape writes a "TSHP" chunk header followed by the shared drawable fields, and reads them
 * back in the same order. A static CreatorFor<TestShape> object is defined alongside it. roundTrip
 * needs the factory calls in a fixed order: beginWrite before writing, clearLinker before reading,
 * and link after reading.
 */
#include "SceneFixtures.h"

#include <gtest/gtest.h>

#include "core/ObjectArchive.h"

namespace tyx::test {

class TestShapeCreator final : public core::CreatorFor<TestShape> {};
static TestShapeCreator testShapeCreator;

namespace {
constexpr io::ChunkHeader shapeHeader("TSHP", 1, 0);
}

bool TestShape::readFromStream(std::istream& in) {
    core::ObjectReader ar(in);
    // The && short-circuits, so a header that does not match returns false without touching the
    // drawable fields.
    return ar.header(shapeHeader) && Drawable::fields(*this, ar);
}

bool TestShape::writeToStream(std::ostream& out) const {
    core::ObjectWriter ar(out);
    return ar.header(shapeHeader) && Drawable::fields(*this, ar);
}

core::Ref<svg::Node> TestShape::clone() const {
    core::Ref<TestShape> copy(new TestShape);
    copyTo(*copy);
    return copy;
}

// One key at time 0: constant(6.25) evaluates to 6.25, as the controller test checks.
core::Ref<math::Envelope> constant(double value) { return linear({{0, value}}); }

core::Ref<math::Envelope> linear(std::initializer_list<std::pair<double, double>> keys) {
    core::Ref<math::Envelope> e(math::Envelope::create());
    for (auto [time, value] : keys) {
        math::EnvelopeKey key;
        key.time = time;
        key.value = value;
        key.shape = math::KeyShape::Linear;
        e->addKey(key);
    }
    return e;
}

core::Ref<svg::Group> group(const std::string& name) {
    core::Ref<svg::Group> g(new svg::Group);
    g->setName(name);
    return g;
}

core::Ref<TestShape> shape(const std::string& name) {
    core::Ref<TestShape> s(new TestShape);
    s->setName(name);
    return s;
}

core::Ref<core::Object> roundTrip(const core::Object& object, std::string* bytes) {
    auto& factory = core::Factory::instance();
    std::ostringstream out;
    factory.beginWrite();
    factory.writeToStream(out, &object);
    // The bytes are captured before reading, so callers can compare them with a second write of
    // the object read back.
    if (bytes) *bytes = out.str();
    std::istringstream in(out.str());
    factory.clearLinker();
    core::Ref<core::Object> back(factory.readFromStream(in));
    // A failed link is reported as a test failure, but the object is still returned to the caller.
    EXPECT_TRUE(factory.link());
    return back;
}

} // namespace tyx::test
