/*
 * Stream and clone support for RecordingShape, which follows the TestShape pattern with a "TREC"
 * header, plus objectBytes. objectBytes writes one object through the factory singleton, calling
 * beginWrite first, and returns the bytes without reading them back.
 */
#include "SimulationFixtures.h"

#include <sstream>

#include "core/ObjectArchive.h"

namespace tyx::test {

class RecordingShapeCreator final : public core::CreatorFor<RecordingShape> {};
static RecordingShapeCreator recordingShapeCreator;

namespace {
constexpr io::ChunkHeader recordingHeader("TREC", 1, 0);
}

bool RecordingShape::readFromStream(std::istream& in) {
    core::ObjectReader ar(in);
    return ar.header(recordingHeader) && Drawable::fields(*this, ar);
}

bool RecordingShape::writeToStream(std::ostream& out) const {
    core::ObjectWriter ar(out);
    return ar.header(recordingHeader) && Drawable::fields(*this, ar);
}

core::Ref<svg::Node> RecordingShape::clone() const {
    core::Ref<RecordingShape> copy(new RecordingShape);
    copyTo(*copy);
    return copy;
}

std::string objectBytes(const core::Object& object) {
    std::ostringstream out;
    core::Factory::instance().beginWrite();
    // The object's record is written to a string stream, and those bytes are returned.
    core::Factory::instance().writeToStream(out, &object);
    return out.str();
}

} // namespace tyx::test
