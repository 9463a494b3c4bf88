#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "core/Factory.h"
#include "core/Log.h"
#include "demo/DemoBuilder.h"
#include "demo/DemoConfig.h"
#include "demo/DemoPlayer.h"
#include "golden/GoldenCase.h"
#include "support/TempDir.h"
#include "svg/Drawable.h"
#include "svg/Group.h"

namespace tyx::gen::golden {
// Test names carry the class; the parameter prints as its name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.className; }
} // namespace tyx::gen::golden

namespace tyx::test {

namespace {

namespace fs = std::filesystem;
using gen::golden::Case;

const fs::path goldenDir = TYX_GOLDEN_DIR;

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string written(const demo::DemoPlayer& player) {
    std::ostringstream out;
    EXPECT_TRUE(player.writeToStream(out));
    return out.str();
}

// The bytes a case writes today.
std::string caseBytes(const Case& c) {
    demo::DemoConfig config;
    demo::DemoPlayer player(&config);
    demo::DemoBuilder builder(player);
    c.build(builder);
    return written(player);
}

// Loads `bytes` and writes them back; empty when the load fails.
std::string rewritten(const std::string& bytes) {
    demo::DemoConfig config;
    demo::DemoPlayer player(&config);
    std::istringstream in(bytes);
    try {
        if (!player.loadFrom(in, "golden")) return {};
    } catch (const std::exception&) {
        return {};
    }
    return written(player);
}

// The offset of the first differing byte, or -1 when equal.
long firstDifference(const std::string& a, const std::string& b) {
    const auto [i, j] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return i == a.end() && j == b.end() ? -1 : long(i - a.begin());
}

class GoldenFiles : public testing::TestWithParam<Case> {
protected:
    void SetUp() override { core::Log::instance().open(dir.file("demo.log")); }
    void TearDown() override { core::Log::instance().close(); }
    std::string log() { return fileBytes(dir.file("demo.log")); }

    fs::path file() const { return goldenDir / (gen::golden::fileStem(GetParam().className) + ".tyx"); }
    TempDir dir;
};

// A stored file must load and come back byte for byte: a layout changed on
// the reading and the writing side at once fails here.
TEST_P(GoldenFiles, LoadsAndRewritesByteForByte) {
    ASSERT_TRUE(fs::exists(file())) << file() << " is missing: run scripts/make-golden.sh";
    const std::string stored = fileBytes(file());
    const std::string again = rewritten(stored);
    ASSERT_FALSE(again.empty()) << file() << " does not load:\n" << log();
    EXPECT_EQ(firstDifference(stored, again), -1) << file();
}

// The case, built today, writes what is stored: a field swapped or lost in
// a description changes these bytes even when it reads back its own writing.
TEST_P(GoldenFiles, CaseStillWritesTheStoredBytes) {
    ASSERT_TRUE(fs::exists(file()));
    EXPECT_EQ(firstDifference(fileBytes(file()), caseBytes(GetParam())), -1)
        << file() << ": the layout changed; if that is intended, make the golden files again "
        << "(scripts/make-golden.sh) and say so: stored demo files no longer load";
}

INSTANTIATE_TEST_SUITE_P(EveryClass, GoldenFiles, testing::ValuesIn(gen::golden::cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string name = gen::golden::fileStem(info.param.className);
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

// The composed sample demo, stored as composed: it loads and comes back byte
// for byte.
TEST(GoldenSample, LoadsAndRewritesByteForByte) {
    TempDir dir;
    core::Log::instance().open(dir.file("demo.log"));
    const fs::path file = goldenDir / "sample.tyx";
    ASSERT_TRUE(fs::exists(file)) << file << " is missing: run scripts/make-golden.sh";
    const std::string stored = fileBytes(file);
    const std::string again = rewritten(stored);
    core::Log::instance().close();
    ASSERT_FALSE(again.empty()) << fileBytes(dir.file("demo.log"));
    EXPECT_EQ(firstDifference(stored, again), -1);
}

TEST(GoldenCases, EveryRegisteredClassHasACaseAndAFile) {
    std::set<std::string> covered;
    for (const Case& c : gen::golden::cases())
        covered.insert(c.className);
    for (const std::string& name : core::Factory::instance().registeredClasses()) {
        if (name.rfind("tyx::test::", 0) == 0) continue; // classes of this test program
        EXPECT_TRUE(covered.count(name)) << name << " has no golden case in tools/gen/golden";
        EXPECT_TRUE(fs::exists(goldenDir / (gen::golden::fileStem(name) + ".tyx"))) << name;
    }
}

// A drawable of this test whose two fields can be described in either
// order, to show that the golden check catches a swap.
class SwapProbe : public svg::Drawable {
public:
    static inline bool swapped = false;
    float first = 1, second = 2;

    bool readFromStream(std::istream& in) override { return core::readFields(*this, in); }
    bool writeToStream(std::ostream& out) const override { return core::writeFields(*this, out); }
    template <class Self, class Ar> static bool fields(Self& self, Ar& ar) {
        static constexpr io::ChunkHeader header("SWAP", 1, 1);
        if (!ar.chunk(header) || !Drawable::fields(self, ar)) return false;
        return swapped ? ar(self.second, self.first) : ar(self.first, self.second);
    }
    core::Ref<svg::Node> clone() const override { return core::Ref<svg::Node>(new SwapProbe); }
    void draw(vg::Context&, const math::Mat3&, const svg::NodeTransform&) override {}
    void computeBounds() override {}
};

class SwapProbeCreator final : public core::CreatorFor<SwapProbe> {};
static SwapProbeCreator swapProbeCreator;

TEST(GoldenCases, SwappingTwoFieldsOfADescriptionFailsTheCheck) {
    const Case probe{"tyx::test::SwapProbe", [](demo::DemoBuilder& b) {
                         core::Ref<SwapProbe> node(new SwapProbe);
                         node->first = 5;
                         node->second = 7;
                         auto root = demo::make::group("root");
                         root->appendChild(node);
                         b.addScene("golden", root);
                     }};
    SwapProbe::swapped = false;
    const std::string stored = caseBytes(probe);
    SwapProbe::swapped = true;
    const std::string today = caseBytes(probe);
    // Read and written with the same swap, the file still round-trips ...
    EXPECT_EQ(firstDifference(stored, rewritten(stored)), -1);
    // ... but the case no longer writes the stored bytes.
    EXPECT_NE(firstDifference(stored, today), -1);
    SwapProbe::swapped = false;
}

} // namespace

} // namespace tyx::test
