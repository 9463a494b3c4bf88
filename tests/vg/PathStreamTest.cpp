/*
 * Tests how a Path is written to and read back from a byte stream. write() starts a factory write
 * and returns the bytes. read() clears the factory linker before and after readFromStream and
 * treats a FactoryException from a nested record as a failed read. The tests check that a round
 * trip gives identical bytes, that reading drops flattened state, that an older minor version
 * without the envelope byte still loads, and that every truncation or corruption fails. After any
 * failed read, commands and coordinates must still match. The last test checks that the factory
 * creates both types by name.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "core/Factory.h"
#include "vg/PathTestSupport.h"

namespace tyx::vg {
namespace {

using core::Factory;
using core::FactoryException;
using core::Ref;
using test::L;
using test::M;
using test::makePath;
using test::Z;

// Offset of the width envelope's presence byte in a path stream without a
// dash pattern: header 6, then 1+1+1+4+1+4+1+4 style bytes and the dash
// presence byte.
constexpr size_t envelopeFlagOffset = 24;

// Starts a new factory write before every stream, so each call is independent and two writes can
// be compared byte for byte.
std::string write(const Path& path) {
    Factory::instance().beginWrite();
    std::ostringstream out;
    EXPECT_TRUE(path.writeToStream(out));
    return out.str();
}

// Reads a path stream; a FactoryException from a nested record counts as a
// failed read.
bool read(Path& path, const std::string& bytes) {
    // Clears the linker on both sides of the read, so records linked by one read cannot leak into
    // the next one.
    Factory::instance().clearLinker();
    std::istringstream in(bytes);
    bool ok = false;
    try {
        ok = path.readFromStream(in);
    } catch (const FactoryException&) {
        ok = false;
    }
    Factory::instance().clearLinker();
    return ok;
}

// Sets a value on every style field the round-trip test checks. The relative arc takes five
// coordinates, so the path holds 2 + 2 + 5 = 9 values over four commands.
Ref<Path> styledPath(bool withDashes, bool withEnvelope) {
    Ref<Path> path = makePath({M(1, 2), L(3, 4), {Path::SCWArcTo | Path::Relative, {5, 6, 30, 7, 8}}, Z()});
    path->setCacheMode(CacheMode::KeepUntilChanged);
    path->setCapStyle(CapStyle::Square);
    path->setJoinStyle(JoinStyle::Round);
    path->setMiterLimit(4.5f);
    path->setFillRule(FillRule::EvenOdd);
    path->setStrokeWidth(2.5f);
    path->setDashPhaseReset(true);
    path->setDashPhase(-1.25f);
    if (withDashes) {
        Ref<DashPattern> dashes(new DashPattern());
        const float lengths[] = {4, 2};
        dashes->setDashLengths(lengths);
        path->setDashPattern(dashes.get());
    }
    if (withEnvelope) {
        Ref<math::Envelope> width(math::Envelope::create());
        math::EnvelopeKey key;
        key.value = 3;
        width->addKey(key);
        path->setWidthEnvelope(width.get());
    }
    return path;
}

TEST(PathStream, RoundTripGivesIdenticalBytes) {
    // Covers all four combinations of an optional dash pattern and an optional width envelope,
    // because each one adds its own presence byte and record.
    for (bool dashes : {false, true})
        for (bool envelope : {false, true}) {
            Ref<Path> path = styledPath(dashes, envelope);
            const std::string bytes = write(*path);
            Ref<Path> back(new Path());
            ASSERT_TRUE(read(*back, bytes));
            // Writing the path that was read back must reproduce the stream exactly, not just
            // values that compare equal.
            EXPECT_EQ(write(*back), bytes);
            EXPECT_EQ(back->commands(), path->commands());
            EXPECT_EQ(back->coordinates(), path->coordinates());
            EXPECT_EQ(back->capStyle(), CapStyle::Square);
            EXPECT_EQ(back->joinStyle(), JoinStyle::Round);
            EXPECT_EQ(back->fillRule(), FillRule::EvenOdd);
            EXPECT_EQ(back->dashPhase(), -1.25f);
            EXPECT_EQ(bool(back->dashPattern()), dashes);
            EXPECT_EQ(bool(back->widthEnvelope()), envelope);
            // One command range per command: M, L, arc and Z.
            EXPECT_EQ(back->commandRanges().size(), 4u);
            // A freshly read path has nothing flattened or stroked yet, so both caches must be
            // dirty.
            EXPECT_TRUE(back->flattenDirty());
            EXPECT_TRUE(back->strokeDirty());
        }
}

TEST(PathStream, ReadingClearsFlattenedState) {
    Ref<Path> path = styledPath(false, false);
    const std::string bytes = write(*path);
    Ref<Path> target = makePath({M(0, 0), L(100, 0)});
    // getLength flattens the target first, giving a length of 100. The read must then discard
    // those points and that length.
    EXPECT_EQ(target->getLength(), 100);
    ASSERT_TRUE(read(*target, bytes));
    EXPECT_TRUE(target->points().empty());
    EXPECT_NE(target->getLength(), 100);
}

TEST(PathStream, Version11HasNoWidthEnvelope) {
    std::string bytes = write(*styledPath(false, false));
    // Without an envelope the presence byte is 0. That makes removing it a valid way to build a
    // version 1.1 layout.
    ASSERT_EQ(bytes[envelopeFlagOffset], 0);
    // Reading into a path that already has an envelope shows that a 1.1 stream clears it instead
    // of leaving it in place.
    bytes[4] = 1; // version 1.2 -> 1.1 (minor in the low byte)
    bytes.erase(envelopeFlagOffset, 1);
    Ref<Path> path = styledPath(false, true);
    ASSERT_TRUE(read(*path, bytes));
    EXPECT_FALSE(path->widthEnvelope());
    EXPECT_EQ(path->commands().size(), 4u);
    EXPECT_EQ(path->strokeWidth(), 2.5f);
}

TEST(PathStream, EveryTruncationFails) {
    const std::string bytes = write(*styledPath(true, true));
    // Tries every prefix, from the empty stream up to one byte short of the whole stream.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        Ref<Path> path(new Path());
        EXPECT_FALSE(read(*path, bytes.substr(0, cut))) << "cut at " << cut;
        // Whatever was read, the path stays consistent and drawable.
        EXPECT_EQ(Path::coordinateCount(path->commands()), int64_t(path->coordinates().size()));
        // Flattening whatever a failed read left behind must not crash.
        path->setFlattenScale(1);
        path->flatten();
    }
}

// Streams that must be refused, each a corruption of a valid one.
TEST(PathStream, CorruptStreamsFail) {
    // A two-command path. The test finds the PSEG and PDAT blocks by searching for their tags, not
    // by assuming fixed offsets.
    const std::string good = write(*makePath({M(1, 2), L(3, 4)}));
    const size_t pseg = good.find("PSEG"), pdat = good.find("PDAT");
    ASSERT_NE(pseg, std::string::npos);
    ASSERT_NE(pdat, std::string::npos);
    // Keeps the block up to its 8-byte count at at+6, writes count there in host byte order, then
    // keeps only keep bytes of what followed the old count. For example, withCount(pdat, 3, 12)
    // claims three coordinates and supplies three floats, while M and L need four.
    auto withCount = [&](size_t at, uint64_t count, size_t keep) {
        std::string s = good.substr(0, at + 6);
        s.append(reinterpret_cast<const char*>(&count), 8);
        s.append(good.substr(at + 14, keep));
        return s;
    };
    // Copies the good stream and overwrites a single byte.
    auto patched = [&](size_t at, char byte) {
        std::string s = good;
        s[at] = byte;
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"wrong block code", patched(0, 'X')},
        {"PSEG with another version", patched(pseg + 4, 2)},
        {"PDAT with another code", patched(pdat + 1, 'x')},
        {"2^31 commands claimed in a short stream", withCount(pseg, uint64_t(1) << 31, 8)},
        {"2^63 coordinates claimed", withCount(pdat, uint64_t(1) << 63, 16)},
        {"one coordinate fewer than the commands take", withCount(pdat, 3, 12)},
        {"an unknown segment type", patched(pseg + 14 + 1, 28)},
    };
    for (const Case& c : cases) {
        // Starts from a non-empty path, so a failed read must leave a consistent pair of commands
        // and coordinates, not stale data.
        Ref<Path> path = makePath({M(9, 9)});
        EXPECT_FALSE(read(*path, c.bytes)) << c.what;
        EXPECT_EQ(Path::coordinateCount(path->commands()), int64_t(path->coordinates().size())) << c.what;
    }
}

TEST(PathStream, CreatedThroughTheFactory) {
    // Both types are created from their fully qualified class names, the same way nested records
    // are created while reading.
    Ref<core::Object> object(Factory::instance().create("tyx::vg::Path"));
    EXPECT_TRUE(dynamic_cast<Path*>(object.get()));
    Ref<core::Object> dashes(Factory::instance().create("tyx::vg::DashPattern"));
    EXPECT_TRUE(dynamic_cast<DashPattern*>(dashes.get()));
}

} // namespace
} // namespace tyx::vg
