/*
 * Tests for DashPattern that each build a fresh pattern through Ref and check one behaviour.
 * setDashLengths keeps a running total and raises a change flag, which update(false) clears. clone
 * copies only some patterns, and usable accepts only some length lists. writeToStream and
 * readFromStream form a binary round trip that refuses truncated input, a wrong version byte or a
 * count larger than the data that follows.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <sstream>

#include "core/Ref.h"
#include "vg/DashPattern.h"

namespace tyx::vg {
namespace {

using core::Ref;

TEST(DashPattern, TotalLengthAndChangedMark) {
    Ref<DashPattern> dashes(new DashPattern());
    EXPECT_FALSE(dashes->dashChanged());
    const float lengths[] = {4, 2};
    // The total is the plain sum, 4 + 2 = 6; setting lengths raises dashChanged until
    // update(false) clears it, and update leaves the total as it was.
    dashes->setDashLengths(lengths);
    EXPECT_EQ(dashes->totalLength(), 6);
    EXPECT_TRUE(dashes->dashChanged());
    dashes->update(false);
    EXPECT_FALSE(dashes->dashChanged());
    EXPECT_EQ(dashes->totalLength(), 6);

    // Adding two FLT_MAX lengths as floats would overflow to infinity; the expected total stays at
    // FLT_MAX.
    const float huge[] = {FLT_MAX, FLT_MAX};
    dashes->setDashLengths(huge);
    EXPECT_EQ(dashes->totalLength(), FLT_MAX);
}

TEST(DashPattern, CloneCopiesOnlyRealPatterns) {
    Ref<DashPattern> one(new DashPattern());
    const float single[] = {3};
    one->setDashLengths(single);
    // A pattern with one length is not copied: the clone comes back empty, with total 0 and its
    // change flag set.
    Ref<DashPattern> empty(one->clone());
    EXPECT_TRUE(empty->dashLengths().empty());
    EXPECT_EQ(empty->totalLength(), 0);
    EXPECT_TRUE(empty->dashChanged());

    Ref<DashPattern> two(new DashPattern());
    const float pair[] = {3, 1};
    two->setDashLengths(pair);
    Ref<DashPattern> copy(two->clone());
    EXPECT_EQ(copy->dashLengths(), two->dashLengths());
    EXPECT_EQ(copy->totalLength(), 4);
}

// Which patterns the dashed builder can walk.
TEST(DashPattern, Usable) {
    // The two small-total cases fix the threshold: 0.004 + 0.001 = 0.005 is refused, while 0.005 +
    // 0.005 = 0.01 is accepted.
    struct Case {
        const char* what;
        std::vector<float> lengths;
        bool usable;
    } cases[] = {
        {"plain pattern", {4, 2}, true},
        {"empty", {}, false},
        {"total below 0.01", {0.004f, 0.001f}, false},
        {"total 0.01", {0.005f, 0.005f}, true},
        {"a negative length", {4, -1, 2}, false},
        {"NaN", {4, NAN}, false},
        {"infinite", {INFINITY, 1}, false},
        {"zero-length dashes between gaps are dots", {0, 2}, true},
    };
    for (const Case& c : cases) {
        Ref<DashPattern> dashes(new DashPattern());
        dashes->setDashLengths(c.lengths);
        EXPECT_EQ(dashes->usable(), c.usable) << c.what;
    }
}

TEST(DashPattern, StreamRoundTripAndTruncation) {
    Ref<DashPattern> dashes(new DashPattern());
    const float lengths[] = {4, 2, 0.5f};
    dashes->setDashLengths(lengths);
    std::ostringstream out;
    ASSERT_TRUE(dashes->writeToStream(out));
    const std::string bytes = out.str();
    // 6 header bytes, an 8-byte count and three 4-byte floats (3 × 4 = 12).
    EXPECT_EQ(bytes.size(), 6u + 8u + 12u);

    Ref<DashPattern> back(new DashPattern());
    std::istringstream in(bytes);
    ASSERT_TRUE(back->readFromStream(in));
    EXPECT_EQ(back->dashLengths(), dashes->dashLengths());
    EXPECT_EQ(back->totalLength(), 6.5f);
    EXPECT_TRUE(back->dashChanged());

    // Every strict prefix, from the empty string up to one byte short, must fail to read.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        Ref<DashPattern> partial(new DashPattern());
        std::istringstream truncated(bytes.substr(0, cut));
        EXPECT_FALSE(partial->readFromStream(truncated)) << "cut at " << cut;
    }
    // A wrong version is refused.
    std::string wrong = bytes;
    wrong[4] = 2;
    std::istringstream wrongIn(wrong);
    EXPECT_FALSE(back->readFromStream(wrongIn));
}

TEST(DashPattern, HugeClaimedCountInAShortStream) {
    // A header, then a count of 2^62 followed by only 8 bytes of data: the read must fail rather
    // than act on the claimed count.
    std::string bytes("DASH\x01\x01", 6);
    const uint64_t count = uint64_t(1) << 62;
    bytes.append(reinterpret_cast<const char*>(&count), 8);
    bytes.append(8, '\0');
    Ref<DashPattern> dashes(new DashPattern());
    std::istringstream in(bytes);
    EXPECT_FALSE(dashes->readFromStream(in));
}

} // namespace
} // namespace tyx::vg
