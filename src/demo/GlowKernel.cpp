/*
 * Builds and reshapes one-dimensional blur kernels. convolve combines two kernels, chain convolves
 * a first kernel with another one again and again, and trimmed cuts light tails while keeping the
 * total weight. linearPairs merges neighbouring taps into single linearly filtered fetches, and
 * texelWeights spreads those fetches back over texels to check them.
 */
#include "demo/GlowKernel.h"

#include <cmath>
#include <numeric>

namespace tyx::demo::glowkernel {

std::vector<double> convolve(const std::vector<double>& a, const std::vector<double>& b) {
    // An empty kernel acts as the identity. Example: {1, 2} with {1, 1} gives {1, 3, 2}.
    if (a.empty()) return b;
    if (b.empty()) return a;
    std::vector<double> out(a.size() + b.size() - 1, 0.0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j)
            out[i + j] += a[i] * b[j];
    return out;
}

std::vector<double> chain(const std::vector<double>& first, const std::vector<double>& later, int iterations) {
    std::vector<double> kernel = first;
    for (int i = 0; i < iterations; ++i)
        kernel = convolve(kernel, later);
    return kernel;
}

std::vector<double> trimmed(const std::vector<double>& kernel, double tail) {
    if (kernel.size() < 3) return kernel;
    const double sum = std::accumulate(kernel.begin(), kernel.end(), 0.0);
    // Symmetric: the left side's weights decide for both.
    size_t cut = 0;
    double dropped = 0;
    // The cut never reaches the centre. Example: {0.01, 0.04, 0.9, 0.04, 0.01} with tail 0.02
    // drops one tap a side, keeps {0.04, 0.9, 0.04} and rescales it by 1 / 0.98.
    while (cut < kernel.size() / 2 && dropped + kernel[cut] <= tail)
        dropped += kernel[cut++];
    std::vector<double> kept(kernel.begin() + std::ptrdiff_t(cut), kernel.end() - std::ptrdiff_t(cut));
    const double keptSum = std::accumulate(kept.begin(), kept.end(), 0.0);
    if (keptSum > 0)
        for (double& w : kept)
            w *= sum / keptSum;
    return kept;
}

std::vector<Fetch> linearPairs(const std::vector<double>& kernel) {
    std::vector<Fetch> fetches;
    const int radius = int(kernel.size() / 2);
    for (size_t i = 0; i < kernel.size(); i += 2) {
        const double a = kernel[i], b = i + 1 < kernel.size() ? kernel[i + 1] : 0.0;
        const double weight = a + b;
        // Example: taps 1 and 3 at texels -2 and -1 of a five-tap kernel become one fetch at -2 +
        // 3/4 = -1.25 with weight 4. An odd last tap pairs with 0 and sits on its own texel.
        fetches.push_back({double(int(i) - radius) + (weight > 0 ? b / weight : 0.0), weight});
    }
    return fetches;
}

std::vector<double> texelWeights(const std::vector<Fetch>& fetches, int radius) {
    std::vector<double> weights(size_t(2 * radius + 1), 0.0);
    auto add = [&](int texel, double w) {
        if (texel >= -radius && texel <= radius) weights[size_t(texel + radius)] += w;
    };
    for (const Fetch& f : fetches) {
        // Undoes the linear filtering: -1.25 puts 0.25 of the weight on texel -2 and 0.75 on texel
        // -1, giving back 1 and 3. Texels beyond the radius are dropped.
        const double below = std::floor(f.offset);
        const double fraction = f.offset - below;
        add(int(below), f.weight * (1 - fraction));
        add(int(below) + 1, f.weight * fraction);
    }
    return weights;
}

} // namespace tyx::demo::glowkernel
