#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tyx::demo {
class DemoBuilder;
}

namespace tyx::gen::golden {

// The golden demo files: one small demo per streamed class, written once by
// `tyx-gen golden FOLDER` and committed under tests/golden, where the tests
// read each file, compare what it holds with the inspector's summary kept
// beside it and write it back byte for byte. A change that alters a stream
// layout on both the reading and the writing side then fails these tests,
// as stored demo files would.
//
// A case builds a scene (through the builder: scenes, lanes, channels,
// effects) that holds at least one object of its class, with every field
// away from its default where the class has one, so that a swapped or lost
// field shows. Cases must be deterministic: no clock, no addresses, fixed
// seeds.
struct Case {
    std::string className; // the class name; a bare name is taken to be in tyx::svg
    std::function<void(demo::DemoBuilder&)> build;
};

// All registered cases, sorted by class name.
std::vector<Case> cases();

// The golden file's name without extension: the class name without "tyx::",
// dots between the rest ("tyx::svg::Model" -> "svg.Model").
std::string fileStem(const std::string& className);

// Registers a case during static initialisation; one static instance per
// case, in the family's file under tools/gen/golden/:
//
//     static const Register clone("Clone", [](demo::DemoBuilder& b) { ... });
struct Register {
    Register(std::string className, std::function<void(demo::DemoBuilder&)> build);
};

} // namespace tyx::gen::golden
