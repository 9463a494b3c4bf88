#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace tyx::demo {

// The reduced glow's later passes as one kernel per axis. Every pass after
// the threshold is a linear filter, and filters along x and along y commute,
// so that n passes (the first pass's vertical half, then n - 1 horizontal and
// vertical pairs) make one horizontal kernel (the later weights n - 1 times
// over) and one vertical kernel (the first pass's weights, then the later
// ones n - 1 times over). Read as linearly filtered pairs, a kernel of 2r + 1
// taps takes r + 1 fetches in one pass where the chain takes four a pass.
// Kernels are symmetric, of odd length, taps -r .. r; all in doubles.
namespace glowkernel {

// One linearly filtered fetch: `offset` texels from the centre, scaled by
// `weight`.
struct Fetch {
    double offset = 0;
    double weight = 0;
};

// The convolution of `a` and `b` (length a + b - 1).
std::vector<double> convolve(const std::vector<double>& a, const std::vector<double>& b);

// `first` (empty for none) followed by `iterations` runs of `later`: the
// kernel of the chain. Empty when both are empty.
std::vector<double> chain(const std::vector<double>& first, const std::vector<double>& later, int iterations);

// `kernel` without the outer taps whose weights sum to at most `tail` on
// each side, the rest scaled to the same sum (a flat picture stays as it
// is; an edge moves by at most the dropped weight). Keeps the centre tap.
std::vector<double> trimmed(const std::vector<double>& kernel, double tail);

// The fetches that read `kernel` (odd length): neighbouring taps in pairs,
// each fetched between its two texels in the ratio of their weights, the
// last tap alone: (length + 1) / 2 fetches. Needs positive weights.
std::vector<Fetch> linearPairs(const std::vector<double>& kernel);

// What a set of fetches weighs the texels at -r .. r with (for checking
// linearPairs): each fetch splits its weight between the two texels around
// its offset.
std::vector<double> texelWeights(const std::vector<Fetch>& fetches, int radius);

template <std::size_t N>
std::vector<double> taps(const std::array<double, N>& weights) {
    return std::vector<double>(weights.begin(), weights.end());
}

} // namespace glowkernel
} // namespace tyx::demo
