#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "demo/BlurEffect.h"
#include "demo/GlowKernel.h"

namespace tyx::demo {
namespace {

using glowkernel::taps;

// A seeded signal of values 0 .. 1, with zeros around it so that every
// convolution below sees the whole of it (no edges).
std::vector<double> paddedSignal(size_t length, size_t padding, uint32_t seed) {
    std::vector<double> signal(length + 2 * padding, 0.0);
    for (size_t i = 0; i < length; ++i) {
        seed = seed * 1664525u + 1013904223u;
        signal[padding + i] = (seed >> 8) % 4 == 0 ? 1.0 : double(seed >> 24) / 255.0;
    }
    return signal;
}

double largestDifference(const std::vector<double>& a, const std::vector<double>& b) {
    double worst = a.size() == b.size() ? 0.0 : 1e9;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

// The joined kernels against the passes they replace, in doubles: the first
// pass's vertical weights and then the later weights, pass by pass, on a
// signal, equal one convolution with the joined kernel (within rounding of
// doubles), for every pass count the blur runs; likewise the horizontal
// kernel (later weights only).
TEST(GlowKernel, JoinedKernelIsThePassesOneAfterAnother) {
    const std::vector<double> first = taps(BlurEffect::reducedFirstWeights);
    const std::vector<double> later = taps(BlurEffect::reducedWeights);
    const std::vector<double> signal = paddedSignal(300, 0, 11);
    for (int passes = 1; passes <= 16; ++passes) {
        std::vector<double> down = glowkernel::convolve(signal, first), across = signal;
        for (int i = 1; i < passes; ++i) {
            down = glowkernel::convolve(down, later);
            across = glowkernel::convolve(across, later);
        }
        const std::vector<double> joinedDown = glowkernel::chain(first, later, passes - 1);
        const std::vector<double> joinedAcross = glowkernel::chain({}, later, passes - 1);
        EXPECT_EQ(joinedDown.size(), size_t(7 + 6 * (passes - 1)));
        EXPECT_LE(largestDifference(glowkernel::convolve(signal, joinedDown), down), 1e-12) << passes << " passes";
        EXPECT_LE(largestDifference(glowkernel::convolve(signal, joinedAcross), across), 1e-12)
            << passes << " passes";
        EXPECT_NEAR(std::accumulate(joinedDown.begin(), joinedDown.end(), 0.0), 1.0, 1e-6) << passes;
    }
    EXPECT_EQ(glowkernel::chain({}, later, 0), std::vector<double>{});
    EXPECT_EQ(glowkernel::convolve({}, later), later);
}

// The outer taps left out: the sum and the symmetry stay, no more than
// `tail` is dropped on a side, and a signal of 0 .. 1 moves by at most
// twice the tail (once per side) anywhere; a kernel without negligible taps
// stays whole.
TEST(GlowKernel, TrimmingLeavesOutOnlyNegligibleTaps) {
    const std::vector<double> first = taps(BlurEffect::reducedFirstWeights);
    const std::vector<double> later = taps(BlurEffect::reducedWeights);
    const double tail = BlurEffect::chainTail;
    EXPECT_EQ(glowkernel::trimmed(first, tail), first);
    EXPECT_EQ(glowkernel::trimmed(later, tail), later);
    EXPECT_EQ(glowkernel::trimmed({1.0}, tail), std::vector<double>{1.0});
    // Everything negligible but the centre.
    EXPECT_EQ(glowkernel::trimmed({1e-9, 1.0, 1e-9}, tail).size(), 1u);
    for (int passes : {2, 3, 8, 16}) {
        const std::vector<double> whole = glowkernel::chain(first, later, passes - 1);
        const std::vector<double> kept = glowkernel::trimmed(whole, tail);
        ASSERT_EQ(kept.size() % 2, 1u);
        const size_t cut = (whole.size() - kept.size()) / 2;
        const double dropped = std::accumulate(whole.begin(), whole.begin() + std::ptrdiff_t(cut), 0.0);
        EXPECT_LE(dropped, tail) << passes << " passes";
        EXPECT_GT(dropped + whole[cut], tail) << passes << " passes: only what the tail allows is dropped";
        EXPECT_NEAR(std::accumulate(kept.begin(), kept.end(), 0.0), std::accumulate(whole.begin(), whole.end(), 0.0),
                    1e-12);
        for (size_t i = 0; i < kept.size(); ++i)
            EXPECT_NEAR(kept[i], kept[kept.size() - 1 - i], 1e-15);
        // The kept kernel, centred like the whole one.
        std::vector<double> centred(whole.size(), 0.0);
        std::copy(kept.begin(), kept.end(), centred.begin() + std::ptrdiff_t(cut));
        const std::vector<double> signal = paddedSignal(400, whole.size(), 5);
        EXPECT_LE(largestDifference(glowkernel::convolve(signal, centred), glowkernel::convolve(signal, whole)),
                  2 * tail)
            << passes << " passes";
        if (passes >= 8) {
            EXPECT_LT(kept.size(), whole.size()) << passes << " passes";
        }
    }
}

// Linear pairs weigh the texels as the kernel does: (length + 1) / 2
// fetches whose split weights give every tap back, for the plain weights and
// every joined kernel.
TEST(GlowKernel, LinearPairsReadTheKernel) {
    const std::vector<double> first = taps(BlurEffect::reducedFirstWeights);
    const std::vector<double> later = taps(BlurEffect::reducedWeights);
    std::vector<std::vector<double>> kernels = {first, later, {1.0}, {0.25, 0.5, 0.25}};
    for (int passes = 2; passes <= 16; ++passes)
        kernels.push_back(glowkernel::trimmed(glowkernel::chain(first, later, passes - 1), BlurEffect::chainTail));
    for (const std::vector<double>& kernel : kernels) {
        const std::vector<glowkernel::Fetch> fetches = glowkernel::linearPairs(kernel);
        EXPECT_EQ(fetches.size(), (kernel.size() + 1) / 2);
        const std::vector<double> weights = glowkernel::texelWeights(fetches, int(kernel.size() / 2));
        EXPECT_LE(largestDifference(weights, kernel), 1e-12) << kernel.size() << " taps";
    }
}

} // namespace
} // namespace tyx::demo
