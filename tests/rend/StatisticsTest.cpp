/*
 * Checks a statistics window of 32 slots that starts as zeros and overwrites its oldest slot once
 * full, with mean and median taken over all 32 slots. It then checks a CPU profiler whose ticks
 * add into a running total, and a pairing of profiler and statistics that must release every
 * Object it made.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/CPUProfiler.h"
#include "core/ProfilerWithStatistics.h"
#include "core/Statistics.h"

namespace tyx::core {
namespace {

TEST(StatisticsTest, OneSampleAmongZeros) {
    // The unwritten slots count as zero samples.
    Statistics s;
    s.addSample(32.0);
    EXPECT_DOUBLE_EQ(s.last(), 32.0);
    EXPECT_DOUBLE_EQ(s.mean(), 1.0);
    // Sorted, slots 16 and 17 are both zeros, so the median is 0.
    EXPECT_DOUBLE_EQ(s.median(), 0.0);
    // sqrt((31 * 1 + 31 * 31) / 32 / 32) = sqrt(992) / 32
    EXPECT_DOUBLE_EQ(s.deviation(), std::sqrt(992.0) / 32.0);
}

TEST(StatisticsTest, EqualSamplesHaveNoSpread) {
    Statistics s;
    for (int i = 0; i < 32; ++i)
        s.addSample(2.5);
    EXPECT_DOUBLE_EQ(s.mean(), 2.5);
    EXPECT_DOUBLE_EQ(s.median(), 2.5);
    EXPECT_DOUBLE_EQ(s.deviation(), 0.0);
    // Thirty-two samples wrap the write position back to slot 0.
    EXPECT_EQ(s.position(), 0);
}

TEST(StatisticsTest, TheRingOverwritesTheOldestSample) {
    Statistics s;
    for (int i = 1; i <= 33; ++i)
        s.addSample(double(i));
    // The 33rd sample replaced the first; slot 1 still holds the second.
    EXPECT_DOUBLE_EQ(s.samples()[0], 33.0);
    EXPECT_DOUBLE_EQ(s.samples()[1], 2.0);
    EXPECT_EQ(s.position(), 1);
    // 1 + ... + 33 is 561. Dropping the overwritten 1 leaves 560, and 560 / 32 is 17.5.
    EXPECT_DOUBLE_EQ(s.mean(), (33.0 * 34.0 / 2.0 - 1.0) / 32.0);
    // Sorted 2..33: the 16th and 17th are 17 and 18.
    EXPECT_DOUBLE_EQ(s.median(), 17.5);
}

TEST(StatisticsTest, MedianIgnoresInsertionOrder) {
    Statistics a, b;
    for (int i = 0; i < 32; ++i) {
        a.addSample(double(i));
        b.addSample(double(31 - i));
    }
    EXPECT_DOUBLE_EQ(a.median(), 15.5);
    EXPECT_DOUBLE_EQ(b.median(), 15.5);
}

TEST(CPUProfilerTest, TicksAccumulateIntoTheTotal) {
    CPUProfiler p("VG");
    EXPECT_EQ(p.frequency(), 1000000000);
    double first = p.tick();
    double second = p.tick();
    EXPECT_GE(first, 0.0);
    EXPECT_GE(second, 0.0);
    // elapsed holds only the latest tick, and total holds the sum of both.
    EXPECT_DOUBLE_EQ(p.elapsed(), second);
    EXPECT_DOUBLE_EQ(p.total(), first + second);
    EXPECT_EQ(p.name(), "VG");
}

TEST(ProfilerWithStatisticsTest, PairsANamedProfilerWithFreshStatistics) {
    // The live Object count must return to its starting value once the pair goes out of scope.
    uint64_t before = Object::liveCount();
    {
        ProfilerWithStatistics<CPUProfiler> p("VG");
        EXPECT_EQ(p.profiler().name(), "VG");
        p.profiler().setResult(p.profiler().tick());
        p.statistics().addSample(p.profiler().result());
        EXPECT_DOUBLE_EQ(p.statistics().last(), p.profiler().result());
    }
    EXPECT_EQ(Object::liveCount(), before);
}

} // namespace
} // namespace tyx::core
