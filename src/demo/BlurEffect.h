#pragma once

#include <array>

#include "core/Ref.h"
#include "demo/Effect.h"
#include "rend/Framebuffer.h"
#include "rend/Sampler.h"
#include "rend/Texture.h"
#include "rend/Texture2DMultisample.h"

namespace tyx::demo {

// Separable 15-tap Gaussian blur (tapWeights) with a brightness threshold
// (glow). Each pass blurs horizontally into the source framebuffer
// ("fx_temp") and then vertically into the target ("fx_dest"). The first
// pass reads "vg_color" and applies threshold and gain: rgb = max(sum -
// threshold, 0) * gain; later passes blur "fx_dest" again without them.
// Output alpha is 1.
//
// The taps are one surface pixel (1/1280 of the width, 1/720 of the height)
// apart, so the glow keeps its size on the picture at every target size. At
// 1280 x 720 that is one texel and fragmentShader runs, reading the taps in
// linearly filtered pairs (eight fetches, through pairSampler); on targets
// of other sizes (native resolution) nativeFragmentShader runs, each tap the
// mean of `spread` linear samples across the target texels of its surface
// pixel, so that a larger target gives the same glow rather than one of
// isolated dots.
//
// Reduced (the default, when the glow targets exist): the taps low-pass the
// image, so the glow is computed at half the surface's resolution into
// "fx_glow" (640 x 360 at every target size). The first horizontal pass reads the scene in boxes
// of two by two surface pixels (one linear fetch at 1280 x 720) at seven
// taps two surface pixels apart, with threshold and gain; every later pass
// runs seven taps on the half-resolution grid, read as four linear fetches.
// All passes after the threshold are linear and those along x commute with
// those along y, so they run joined (GlowKernel), up to joinedPasses at a
// time: the first passes as one horizontal pass of the later weights
// convolved passes - 1 times and one vertical pass of the first weights
// convolved with them as often, further passes likewise, each kernel read in
// linear pairs, its negligible outer taps left out (chainTail). The
// intermediate results are rounded to 8 bits fewer times, and the edges
// clamp once per join where the passes clamped each: the picture differs
// from pass-by-pass by a level or two (more at the edges of many passes).
// The weights are fitted (least squares, in doubles) so that box, taps and
// the composition's linear enlargement give the fifteen-tap blur: within
// about 1 % of a step's height per pass, less after more passes (the test
// states the tolerance on pixels). The passes take turns between
// "fx_glow_temp" and "fx_glow", the last writing "fx_glow". A last pass enlarges "fx_glow" into "fx_dest" with the
// same linear filtering, so "fx_dest" holds the glow at the target's
// resolution either way: the composition reads it there, and so does a
// scene that draws the image "fx_dest" or a custom effect that reads it.
// Off, the blur runs at the target's resolution into "fx_dest" as described
// above.
//
// Two ways of leaving out full-size passes of the reduced glow, each asked
// for by the caller where nothing else needs what the pass makes:
// - enlargeOnDemand: apply leaves the glow in "fx_glow" and the enlargement
//   into "fx_dest" waits for enlarge() (a composition reads "fx_glow" with
//   its linear filtering instead, which is what the enlargement stores, but
//   for its rounding to 8 bits).
// - takeSceneSamples: the first pass reads the scene's samples from its
//   multisample target instead of the resolved "vg_color": a box pass writes
//   into a glow target what the first pass's linear reads of the resolved scene
//   take (each texel the mean of its samples, rounded as the resolve stores
//   it), and the first horizontal pass reads that box a whole texel per tap,
//   so that the scene need not be resolved at full size. The box is stored
//   to 8 bits where the linear reads of the resolved scene are not: the glow
//   differs by a level here and there.
class BlurEffect : public Effect {
public:
    // Weights of the taps -7 .. 7.
    static constexpr std::array<double, 15> tapWeights = {0.0159284, 0.0270778, 0.0424232, 0.0612548, 0.0815125,
                                                          0.0999668, 0.112989,  0.117696,  0.112989,  0.0999668,
                                                          0.0815125, 0.0612548, 0.0424232, 0.0270778, 0.0159284};
    // Reduced glow, taps -3 .. 3 on the half-resolution grid: the first
    // pass (both axes), and the passes after it.
    static constexpr std::array<double, 7> reducedFirstWeights = {0.0553739, 0.1207748, 0.2035592, 0.2405843,
                                                                  0.2035592, 0.1207748, 0.0553739};
    static constexpr std::array<double, 7> reducedWeights = {0.0691754, 0.1100227, 0.1999488, 0.2417062,
                                                             0.1999488, 0.1100227, 0.0691754};
    // The reduced glow joins up to this many passes into one horizontal and
    // one vertical pass, and as many again after them.
    static constexpr int joinedPasses = 3;
    // A joined kernel leaves out its outer taps whose weights sum to at most
    // this on each side (a picture moves by less than a quarter of a level
    // of 255 where the taps left out are bright; a flat picture not at all).
    static constexpr double chainTail = 1.0 / 2048;
    static const char* const fragmentShader;
    static const char* const nativeFragmentShader;

    BlurEffect();

    bool initiate(rend::Device& device, rend::Framebuffer* source, rend::Framebuffer* target) override;
    void terminate() override;
    // Runs `passes` passes; with passes 0 (only when set directly) nothing is
    // drawn and "fx_dest" keeps its content.
    void apply(rend::Device& device) override;
    // Sets the steps from the target's size; initiate calls it, and the
    // player again when it gives its targets a new size. Builds the native
    // program on first need (false when it cannot be built).
    bool fitTarget();

    float threshold = 0.5f;
    float gain = 2.0f;
    // Compute the glow at half resolution (above); takes effect at the next
    // apply.
    bool reduced = true;
    // Join the reduced glow's later passes (chainedPasses above); cleared,
    // they run one by one (the same picture within a level or two of
    // rounding to 8 bits, for comparison).
    bool joinPasses = true;
    // Whether apply computes the reduced glow: reduced, with its targets.
    bool runsReduced() const;
    // The texture that holds the glow after apply: "fx_dest".
    rend::Texture* output() const;

    // While set, a reduced apply leaves "fx_dest" as it was and the glow in
    // "fx_glow" (enlargePending); an apply that is not reduced, or enlarge,
    // writes "fx_dest" and ends that.
    bool enlargeOnDemand = false;
    // Whether the last glow computed waits in "fx_glow" for its enlargement.
    bool enlargePending() const { return enlargePending_; }
    // Enlarges the waiting glow into "fx_dest"; else nothing.
    void enlarge(rend::Device& device);
    // What "fx_dest" shows (or would, once enlarged): "fx_glow" while the
    // enlargement waits, else "fx_dest".
    rend::Texture* effectImage() const;
    // Lets the next apply read the scene from its multisample target `scene`
    // instead of "vg_color" (above): true when it can (the reduced glow, at
    // least two samples, a target of the scene's size and the box program
    // built). False (also for a null `scene`): apply reads "vg_color", which
    // must hold the resolved scene. Holds until the next call.
    bool takeSceneSamples(rend::Texture2DMultisample* scene);

    core::Ref<rend::Program> program;
    core::Ref<rend::Texture> sceneTexture; // "vg_color"
    core::Ref<rend::Texture> tempTexture;  // "fx_temp"
    core::Ref<rend::Texture> destTexture;  // "fx_dest"
    core::Ref<rend::Program> nativeProgram;
    // Linear, clamped to the edges: bound over the source while
    // fragmentShader runs.
    core::Ref<rend::Sampler> pairSampler;
    // Between taps, in uv.
    float texelWidth = 1;
    float texelHeight = 1;
    // Native program: samples per tap and the step between them (uv).
    int spreadX = 1;
    int spreadY = 1;
    float stepWidth = 1;
    float stepHeight = 1;
    bool native = false; // nativeProgram runs
    // Reduced glow: the first horizontal pass (at the current spread) and
    // the half-resolution passes (first pass's weights, later passes').
    core::Ref<rend::Program> reduceProgram;
    core::Ref<rend::Program> halfFirstProgram;
    core::Ref<rend::Program> halfProgram;
    core::Ref<rend::Program> enlargeProgram; // "fx_glow" into "fx_dest"
    core::Ref<rend::Framebuffer> glowFramebuffer;     // "fx_glow"
    core::Ref<rend::Framebuffer> glowTempFramebuffer; // "fx_glow_temp"
    core::Ref<rend::Texture> glowTexture;
    core::Ref<rend::Texture> glowTempTexture;
    // Samples per tap of the first reduced pass along x and y (one at
    // 1280 x 720), and the step between them (uv).
    int reduceSpreadX = 1;
    int reduceSpreadY = 1;
    // The box of the scene's samples (takeSceneSamples), built for a
    // sample count and spread; the first pass's program reading that box.
    core::Ref<rend::Program> boxProgram;
    core::Ref<rend::Program> boxedReduceProgram;
    core::Ref<rend::Texture2DMultisample> multisampleScene;

private:
    struct Locations {
        int32_t tex = -1;
        int32_t texelSize = -1;
        int32_t threshold = -1;
        int32_t gain = -1;
        int32_t stepSize = -1;
        int32_t spread = -1;
    };
    static Locations locate(const rend::Program& program);
    void setPassUniforms(rend::Program& p, const Locations& at, bool horizontal, bool first);
    bool buildReducedPrograms();
    void applyReduced(rend::Device& device);
    void drawReducedPass(rend::Device& device, rend::Framebuffer* to, rend::Program* p, const Locations& at,
                         rend::Texture* from, bool horizontal, bool first);

    Locations locations_;
    Locations nativeLocations_;
    Locations reduceLocations_;
    Locations halfFirstLocations_;
    Locations halfLocations_;
    Locations enlargeLocations_;
    Locations boxLocations_;
    Locations boxedReduceLocations_;
    // Passes of the reduced glow joined into a horizontal and a vertical
    // pass: the first `count` passes after the first horizontal one (null
    // horizontal for one pass), or `count` later passes.
    struct Chain {
        core::Ref<rend::Program> horizontal;
        core::Ref<rend::Program> vertical;
        Locations horizontalAt;
        Locations verticalAt;
        bool tried = false;
    };
    // The first (`first`) or later passes, `count` of them (1 ..
    // joinedPasses) joined, built on first need; null when they cannot be.
    const Chain* joined(int count, bool first);
    std::array<Chain, joinedPasses + 1> firstChains_;
    std::array<Chain, joinedPasses + 1> laterChains_;
    int boxSamples_ = 0; // the sample count boxProgram reads
    bool enlargePending_ = false;
    bool buildBoxProgram(int samples);
};

} // namespace tyx::demo
