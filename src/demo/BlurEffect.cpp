#include "demo/BlurEffect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "demo/GlowKernel.h"
#include "demo/RenderTargets.h"
#include "demo/ResolvedTexelGlsl.h"
#include "rend/Device.h"
#include "rend/Sampler.h"
#include "rend/Texture2D.h"

namespace tyx::demo {

// Pairs of neighbouring taps, each read with one linear fetch placed
// between the two texels in the ratio of their weights: the fetch returns
// (w_a * T_a + w_b * T_b) / (w_a + w_b), which the pair's summed weight
// scales back. Taps -7 .. 6 make seven pairs, tap 7 is read alone: eight
// fetches for the fifteen weights. Needs linear filtering (the blur binds
// its own sampler for it); the other axis stays on texel centres.
const char* const BlurEffect::fragmentShader = R"(#version 460 core
uniform sampler2D tex;
uniform vec2 TexelSize;
uniform float Threshold;
uniform float Gain;
in vec2 uv;
layout (location = 0) out vec4 frag_color;
const float offsets[8] = float[](-6.370375, -4.409182, -2.449156, -0.4897978, 1.469425, 3.429053, 5.389603, 7.0);
const float weights[8] = float[](0.0430062, 0.103678, 0.1814793, 0.230685, 0.2129558, 0.1427673, 0.069501,
                                 0.0159284);
void main()
{
    vec4 sum = vec4(0.0);
    for (int i = 0; i < 8; ++i)
        sum += texture(tex, uv + TexelSize * offsets[i]) * weights[i];
    frag_color = vec4(max(sum.rgb - vec3(Threshold), vec3(0.0)) * Gain, 1.0);
}
)";

const char* const BlurEffect::nativeFragmentShader = R"(#version 460 core
uniform sampler2D tex;
uniform vec2 TexelSize;
uniform vec2 StepSize;
uniform float Spread;
uniform float Threshold;
uniform float Gain;
in vec2 uv;
layout (location = 0) out vec4 frag_color;
const float weights[15] = float[](0.0159284, 0.0270778, 0.0424232, 0.0612548, 0.0815125, 0.0999668, 0.112989,
                                  0.117696, 0.112989, 0.0999668, 0.0815125, 0.0612548, 0.0424232, 0.0270778,
                                  0.0159284);
void main()
{
    int n = max(int(Spread + 0.5), 1);
    vec2 first = -0.5 * StepSize * float(n - 1);
    vec4 sum = vec4(0.0);
    for (int i = 0; i < 15; ++i) {
        vec2 at = uv + TexelSize * float(i - 7) + first;
        vec4 tap = vec4(0.0);
        for (int j = 0; j < n; ++j)
            tap += texture(tex, at + StepSize * float(j));
        sum += tap * (weights[i] / float(n));
    }
    frag_color = vec4(max(sum.rgb - vec3(Threshold), vec3(0.0)) * Gain, 1.0);
}
)";

namespace {

// The reduced glow's first horizontal pass: seven taps one glow texel
// (TexelSize) apart, each the mean of spreadX x spreadY linear fetches
// StepSize apart over the box of scene texels that a glow texel covers (one
// fetch at 1280 x 720), written out one line per tap.
std::string reduceShader(int spreadX, int spreadY) {
    const auto& w = BlurEffect::reducedFirstWeights;
    std::string taps;
    char line[96];
    for (int i = 0; i < 7; ++i) {
        std::snprintf(line, sizeof line, "    sum += TAP(%d) * %.9g;\n", i - 3, w[size_t(i)]);
        taps += line;
    }
    return "#version 460 core\n"
           "#define SPREAD_X " + std::to_string(spreadX) + "\n"
           "#define SPREAD_Y " + std::to_string(spreadY) + "\n" + R"(uniform sampler2D tex;
uniform vec2 TexelSize;
uniform vec2 StepSize;
uniform float Threshold;
uniform float Gain;
in vec2 uv;
layout (location = 0) out vec4 frag_color;
#if SPREAD_X == 1 && SPREAD_Y == 1
#define TAP(I) texture(tex, uv + TexelSize * float(I))
#else
vec4 box(vec2 at)
{
    vec2 first = at - 0.5 * StepSize * vec2(float(SPREAD_X - 1), float(SPREAD_Y - 1));
    vec4 sum = vec4(0.0);
    for (int y = 0; y < SPREAD_Y; ++y)
        for (int x = 0; x < SPREAD_X; ++x)
            sum += texture(tex, first + StepSize * vec2(float(x), float(y)));
    return sum / float(SPREAD_X * SPREAD_Y);
}
#define TAP(I) box(uv + TexelSize * float(I))
#endif
void main()
{
    vec4 sum = vec4(0.0);
)" + taps + R"(    frag_color = vec4(max(sum.rgb - vec3(Threshold), vec3(0.0)) * Gain, 1.0);
}
)";
}

// A half-resolution pass with the symmetric kernel `kernel` (taps -r .. r):
// neighbouring taps in linearly filtered pairs (as the full-resolution blur
// reads its pairs), the last tap alone, one line per fetch (llvmpipe runs a
// loop over constant arrays markedly slower).
std::string halfShader(const std::vector<double>& kernel) {
    std::string source = R"(#version 460 core
uniform sampler2D tex;
uniform vec2 TexelSize;
in vec2 uv;
layout (location = 0) out vec4 frag_color;
void main()
{
    vec4 sum = vec4(0.0);
)";
    char line[160];
    for (const glowkernel::Fetch& f : glowkernel::linearPairs(kernel)) {
        std::snprintf(line, sizeof line, "    sum += texture(tex, uv + TexelSize * %.9g) * %.9g;\n", f.offset,
                      f.weight);
        source += line;
    }
    return source + "    frag_color = vec4(sum.rgb, 1.0);\n}\n";
}

// The box that the reduced glow's first pass takes from the resolved scene,
// read from the scene's samples instead: the SPREAD_X x SPREAD_Y linear reads
// StepSize apart (reduceShader's box) as one weighted sum over the texels they
// touch (each texel's weight the sum of its bilinear weights, the tent
// 1 - |distance| along each axis), at most TEXELS_X x TEXELS_Y texels. A texel
// is the mean of its samples rounded to 8 bits as the resolve stores it
// (resolved_texel, as the composition reads a multisample scene).
std::string boxShader(int spreadX, int spreadY, int texelsX, int texelsY, int samples) {
    return "#version 460 core\n"
           "#define SPREAD_X " + std::to_string(spreadX) + "\n"
           "#define SPREAD_Y " + std::to_string(spreadY) + "\n"
           "#define TEXELS_X " + std::to_string(texelsX) + "\n"
           "#define TEXELS_Y " + std::to_string(texelsY) + "\n"
           "#define SAMPLES " + std::to_string(samples) + "\n" + R"(uniform sampler2DMS tex;
uniform vec2 StepSize;
in vec2 uv;
layout (location = 0) out vec4 frag_color;
)" TYX_GLSL_RESOLVED_TEXEL R"(vec4 resolved(ivec2 texel, ivec2 size)
{
    return resolved_texel(tex, clamp(texel, ivec2(0), size - ivec2(1)), SAMPLES);
}
// The weight of texel t along one axis: the tents of the reads first + k step.
float weight(float t, float first, float step, int reads)
{
    float w = 0.0;
    for (int k = 0; k < reads; ++k)
        w += max(1.0 - abs(first + step * float(k) - t), 0.0);
    return w;
}
void main()
{
    ivec2 size = textureSize(tex);
    // Read positions in texel units, centres at whole numbers.
    vec2 step = StepSize * vec2(size);
    vec2 first = uv * vec2(size) - 0.5 - 0.5 * step * vec2(float(SPREAD_X - 1), float(SPREAD_Y - 1));
    ivec2 origin = ivec2(floor(first));
    vec4 sum = vec4(0.0);
    for (int y = 0; y < TEXELS_Y; ++y) {
        float wy = weight(float(origin.y + y), first.y, step.y, SPREAD_Y);
        if (wy <= 0.0)
            continue;
        for (int x = 0; x < TEXELS_X; ++x) {
            float wx = weight(float(origin.x + x), first.x, step.x, SPREAD_X);
            if (wx > 0.0)
                sum += resolved(origin + ivec2(x, y), size) * (wx * wy);
        }
    }
    frag_color = sum * (1.0 / float(SPREAD_X * SPREAD_Y));
}
)";
}

// The reduced glow's first horizontal pass over the samples' box (in the
// target, of the glow's size): the seven taps of reduceShader, each one
// texel of the box, read whole (clamped to the edges).
std::string boxedReduceShader() {
    const auto& w = BlurEffect::reducedFirstWeights;
    std::string taps;
    char line[112];
    for (int i = 0; i < 7; ++i) {
        std::snprintf(line, sizeof line,
                      "    sum += texelFetch(tex, ivec2(clamp(at.x + %d, 0, last), at.y), 0) * %.9g;\n", i - 3,
                      w[size_t(i)]);
        taps += line;
    }
    return R"(#version 460 core
uniform sampler2D tex;
uniform float Threshold;
uniform float Gain;
layout (location = 0) out vec4 frag_color;
void main()
{
    ivec2 at = ivec2(gl_FragCoord.xy);
    int last = textureSize(tex, 0).x - 1;
    vec4 sum = vec4(0.0);
)" + taps + R"(    frag_color = vec4(max(sum.rgb - vec3(Threshold), vec3(0.0)) * Gain, 1.0);
}
)";
}

// The reduced glow enlarged to the target: one linear fetch per texel.
const char* const enlargeShader = R"(#version 460 core
uniform sampler2D tex;
in vec2 uv;
layout (location = 0) out vec4 frag_color;
void main()
{
    frag_color = texture(tex, uv);
}
)";

} // namespace

BlurEffect::BlurEffect() {
    minPasses = 1;
    maxPasses = 16;
    passes = 1;
}

bool BlurEffect::initiate(rend::Device& device, rend::Framebuffer* sourceFramebuffer,
                          rend::Framebuffer* targetFramebuffer) {
    if (!Effect::initiate(device, sourceFramebuffer, targetFramebuffer)) return false;
    program = buildProgram("blur", vertexShader, fragmentShader);
    if (!program) return false;
    locations_ = locate(*program);
    if (!pairSampler) {
        rend::SamplerState state;
        state.wrapS = state.wrapT = state.wrapR = rend::TextureWrap::ClampToEdge;
        pairSampler = new rend::Sampler;
        if (!pairSampler->initiate()) return false;
        pairSampler->setSamplerState(state);
    }
    if (rend::TextureManager* textures = rend::TextureManager::instance()) {
        sceneTexture = textures->find("vg_color");
        tempTexture = textures->find("fx_temp");
        destTexture = textures->find("fx_dest");
        glowTexture = textures->find(targets::glowTargets[0]);
        glowTempTexture = textures->find(targets::glowTargets[1]);
    }
    if (rend::FramebufferManager* framebuffers = rend::FramebufferManager::instance()) {
        glowFramebuffer = framebuffers->find(targets::glowTargets[0]);
        glowTempFramebuffer = framebuffers->find(targets::glowTargets[1]);
    }
    if (glowFramebuffer && glowTempFramebuffer && !buildReducedPrograms()) return false;
    return fitTarget();
}

bool BlurEffect::buildReducedPrograms() {
    halfFirstProgram = buildProgram("blur_half_first", vertexShader, halfShader(glowkernel::taps(reducedFirstWeights)));
    halfProgram = buildProgram("blur_half", vertexShader, halfShader(glowkernel::taps(reducedWeights)));
    firstChains_ = {};
    laterChains_ = {};
    enlargeProgram = buildProgram("blur_enlarge", vertexShader, enlargeShader);
    if (!halfFirstProgram || !halfProgram || !enlargeProgram) return false;
    halfFirstLocations_ = locate(*halfFirstProgram);
    halfLocations_ = locate(*halfProgram);
    enlargeLocations_ = locate(*enlargeProgram);
    return true;
}

bool BlurEffect::runsReduced() const {
    return reduced && reduceProgram && halfFirstProgram && halfProgram && enlargeProgram && glowFramebuffer &&
           glowTempFramebuffer && target;
}

rend::Texture* BlurEffect::output() const { return destTexture.get(); }

BlurEffect::Locations BlurEffect::locate(const rend::Program& p) {
    Locations at;
    at.tex = samplerUnit(p, "tex");
    at.texelSize = uniformLocation(p, "TexelSize");
    at.threshold = uniformLocation(p, "Threshold");
    at.gain = uniformLocation(p, "Gain");
    at.stepSize = uniformLocation(p, "StepSize");
    at.spread = uniformLocation(p, "Spread");
    return at;
}

bool BlurEffect::fitTarget() {
    const int w = target ? target->width() : 0;
    const int h = target ? target->height() : 0;
    // The samples' box follows the size (built again on need).
    boxProgram.reset();
    multisampleScene.reset();
    if (glowFramebuffer && glowTempFramebuffer && w > 0 && h > 0) {
        // A glow texel covers 2 x 2 surface pixels: w / 640 scene texels
        // across, read with linear fetches of two texels each.
        const int spreadX = std::max(1, int(std::lround(double(w) / targets::width)));
        const int spreadY = std::max(1, int(std::lround(double(h) / targets::height)));
        if (!reduceProgram || spreadX != reduceSpreadX || spreadY != reduceSpreadY) {
            reduceProgram = buildProgram("blur_reduce", vertexShader, reduceShader(spreadX, spreadY));
            if (!reduceProgram) return false;
            reduceLocations_ = locate(*reduceProgram);
            reduceSpreadX = spreadX;
            reduceSpreadY = spreadY;
        }
    }
    native = target && (w != targets::width || h != targets::height);
    if (!native) {
        texelWidth = reciprocal(w);
        texelHeight = reciprocal(h);
        return true;
    }
    // One surface pixel spans w / 1280 texels across: that many samples
    // (at least one) cover it, spread evenly.
    texelWidth = 1.0f / float(targets::width);
    texelHeight = 1.0f / float(targets::height);
    spreadX = std::max(1, int(std::ceil(double(w) / targets::width - 1e-3)));
    spreadY = std::max(1, int(std::ceil(double(h) / targets::height - 1e-3)));
    stepWidth = texelWidth / float(spreadX);
    stepHeight = texelHeight / float(spreadY);
    if (!nativeProgram) {
        nativeProgram = buildProgram("blur_native", vertexShader, nativeFragmentShader);
        if (!nativeProgram) return false;
        nativeLocations_ = locate(*nativeProgram);
    }
    return true;
}

void BlurEffect::terminate() {
    program.reset();
    reduceProgram.reset();
    halfFirstProgram.reset();
    halfProgram.reset();
    firstChains_ = {};
    laterChains_ = {};
    enlargeProgram.reset();
    glowFramebuffer.reset();
    glowTempFramebuffer.reset();
    glowTexture.reset();
    glowTempTexture.reset();
    pairSampler.reset();
    nativeProgram.reset();
    boxProgram.reset();
    boxedReduceProgram.reset();
    boxSamples_ = 0;
    multisampleScene.reset();
    enlargePending_ = false;
    sceneTexture.reset();
    tempTexture.reset();
    destTexture.reset();
    Effect::terminate();
}

void BlurEffect::setPassUniforms(rend::Program& p, const Locations& at, bool horizontal, bool first) {
    p.setUniform2f(at.texelSize, horizontal ? texelWidth : 0, horizontal ? 0 : texelHeight);
    p.setUniform1f(at.threshold, first ? threshold : 0.0f);
    p.setUniform1f(at.gain, first ? gain : 1.0f);
    if (at.stepSize >= 0) p.setUniform2f(at.stepSize, horizontal ? stepWidth : 0, horizontal ? 0 : stepHeight);
    if (at.spread >= 0) p.setUniform1f(at.spread, float(horizontal ? spreadX : spreadY));
}

void BlurEffect::drawReducedPass(rend::Device& device, rend::Framebuffer* to, rend::Program* p, const Locations& at,
                                 rend::Texture* from, bool horizontal, bool first) {
    device.setFramebuffer(to);
    device.setProgram(p);
    if (at.tex < 0) return;
    // Linear fetches: the first pass's boxes and the pairs.
    device.setSamplerObject(at.tex, pairSampler.get());
    device.setSampler(at.tex, from);
    const float glowTexelWidth = 1.0f / float(targets::glowWidth);
    const float glowTexelHeight = 1.0f / float(targets::glowHeight);
    p->setUniform2f(at.texelSize, horizontal ? glowTexelWidth : 0, horizontal ? 0 : glowTexelHeight);
    p->setUniform1f(at.threshold, first ? threshold : 0.0f);
    p->setUniform1f(at.gain, first ? gain : 1.0f);
    if (at.stepSize >= 0)
        p->setUniform2f(at.stepSize, glowTexelWidth / float(reduceSpreadX), glowTexelHeight / float(reduceSpreadY));
    drawQuad(device);
    device.setSamplerObject(at.tex, nullptr);
}

bool BlurEffect::takeSceneSamples(rend::Texture2DMultisample* scene) {
    multisampleScene = nullptr;
    if (!scene || scene->samples() < 2 || !runsReduced() || !sceneTexture) return false;
    const auto* resolved = dynamic_cast<const rend::Texture2D*>(sceneTexture.get());
    if (!resolved || resolved->width() != scene->width() || resolved->height() != scene->height()) return false;
    if (!boxProgram || boxSamples_ != int(scene->samples()) || !boxedReduceProgram) {
        if (!buildBoxProgram(int(scene->samples()))) return false;
    }
    multisampleScene = scene;
    return true;
}

bool BlurEffect::buildBoxProgram(int samples) {
    boxProgram.reset();
    boxSamples_ = 0;
    const int w = target ? target->width() : 0, h = target ? target->height() : 0;
    if (w <= 0 || h <= 0) return false;
    // The reads lie (texels per glow texel) / spread apart: they touch at
    // most ceil((spread - 1) * step) + 2 texels along an axis.
    const double stepX = double(w) / targets::glowWidth / reduceSpreadX;
    const double stepY = double(h) / targets::glowHeight / reduceSpreadY;
    const int texelsX = int(std::ceil((reduceSpreadX - 1) * stepX - 1e-9)) + 2;
    const int texelsY = int(std::ceil((reduceSpreadY - 1) * stepY - 1e-9)) + 2;
    boxProgram =
        buildProgram("blur_box", vertexShader, boxShader(reduceSpreadX, reduceSpreadY, texelsX, texelsY, samples));
    if (!boxedReduceProgram) {
        boxedReduceProgram = buildProgram("blur_reduce_box", vertexShader, boxedReduceShader());
        if (boxedReduceProgram) boxedReduceLocations_ = locate(*boxedReduceProgram);
    }
    if (!boxProgram || !boxedReduceProgram) {
        boxProgram.reset();
        return false;
    }
    boxLocations_ = locate(*boxProgram);
    boxSamples_ = samples;
    return true;
}

rend::Texture* BlurEffect::effectImage() const { return enlargePending_ ? glowTexture.get() : destTexture.get(); }

void BlurEffect::enlarge(rend::Device& device) {
    if (!enlargePending_) return;
    enlargePending_ = false;
    if (!target || !enlargeProgram || !glowTexture) return;
    applyStates(device);
    drawReducedPass(device, target.get(), enlargeProgram.get(), enlargeLocations_, glowTexture.get(), false, false);
}

const BlurEffect::Chain* BlurEffect::joined(int count, bool first) {
    if (count < 1 || count > joinedPasses) return nullptr;
    Chain& c = (first ? firstChains_ : laterChains_)[size_t(count)];
    if (count == 1) {
        c.horizontal = first ? nullptr : halfProgram;
        c.vertical = first ? halfFirstProgram : halfProgram;
        c.horizontalAt = c.verticalAt = first ? halfFirstLocations_ : halfLocations_;
        return c.vertical ? &c : nullptr;
    }
    if (!c.tried) {
        c.tried = true;
        const std::vector<double> later = glowkernel::taps(reducedWeights);
        const std::vector<double> across = glowkernel::chain({}, later, first ? count - 1 : count);
        c.horizontal = buildProgram("blur_joined", vertexShader, halfShader(glowkernel::trimmed(across, chainTail)));
        c.vertical = first ? buildProgram("blur_joined_first", vertexShader,
                                          halfShader(glowkernel::trimmed(
                                              glowkernel::chain(glowkernel::taps(reducedFirstWeights), later, count - 1),
                                              chainTail)))
                           : c.horizontal;
        if (c.horizontal && c.vertical) {
            c.horizontalAt = locate(*c.horizontal);
            c.verticalAt = locate(*c.vertical);
        } else {
            c.horizontal.reset();
            c.vertical.reset();
        }
    }
    return c.vertical ? &c : nullptr;
}

void BlurEffect::applyReduced(rend::Device& device) {
    if (passes <= 0) return;
    applyStates(device);
    // Up to joinedPasses passes at a time (one where the joined programs
    // cannot be built).
    const int limit = joinPasses ? joinedPasses : 1;
    int done = std::min(int(passes), limit);
    const Chain* c = joined(done, true);
    if (!c) c = joined(done = 1, true);
    if (!c) return;
    const bool boxed = multisampleScene && boxProgram;
    // Each pass writes the glow target that the next one does not read, the
    // last of the first passes "fx_glow".
    int left = int(boxed) + 2 + int(bool(c->horizontal));
    rend::Texture* from = boxed ? static_cast<rend::Texture*>(multisampleScene.get()) : sceneTexture.get();
    auto draw = [&](rend::Program* p, const Locations& at, bool horizontal, bool first) {
        const bool intoGlow = --left % 2 == 0;
        drawReducedPass(device, intoGlow ? glowFramebuffer.get() : glowTempFramebuffer.get(), p, at, from,
                        horizontal, first);
        from = intoGlow ? glowTexture.get() : glowTempTexture.get();
    };
    if (boxed) {
        // The box of the samples; the first pass reads it at its texel
        // centres.
        draw(boxProgram.get(), boxLocations_, false, false);
        draw(boxedReduceProgram.get(), boxedReduceLocations_, true, true);
    } else {
        draw(reduceProgram.get(), reduceLocations_, true, true);
    }
    if (c->horizontal) draw(c->horizontal.get(), c->horizontalAt, true, false);
    draw(c->vertical.get(), c->verticalAt, false, false);
    while (done < passes) {
        int count = std::min(int(passes) - done, limit);
        const Chain* g = joined(count, false);
        if (!g) g = joined(count = 1, false);
        if (!g) break;
        drawReducedPass(device, glowTempFramebuffer.get(), g->horizontal.get(), g->horizontalAt, glowTexture.get(),
                        true, false);
        drawReducedPass(device, glowFramebuffer.get(), g->vertical.get(), g->verticalAt, glowTempTexture.get(), false,
                        false);
        done += count;
    }
    enlargePending_ = true;
    if (!enlargeOnDemand) enlarge(device);
}

void BlurEffect::apply(rend::Device& device) {
    if (runsReduced()) return applyReduced(device);
    rend::Program* p = native ? nativeProgram.get() : program.get();
    if (!p) return;
    if (passes > 0) enlargePending_ = false;
    const Locations& at = native ? nativeLocations_ : locations_;
    applyStates(device);
    // The pairs need linear filtering of textures that filter nearest.
    rend::Sampler* sampler = native ? nullptr : pairSampler.get();
    if (sampler && at.tex >= 0) device.setSamplerObject(at.tex, sampler);
    for (int32_t pass = 0; pass < passes; ++pass) {
        const bool first = pass == 0;
        // Horizontal: the scene (first pass) or the previous result into fx_temp.
        device.setFramebuffer(source.get());
        device.setProgram(p);
        if (at.tex >= 0) device.setSampler(at.tex, first ? sceneTexture.get() : destTexture.get());
        setPassUniforms(*p, at, true, first);
        drawQuad(device);
        // Vertical: fx_temp into fx_dest.
        device.setFramebuffer(target.get());
        if (at.tex >= 0) device.setSampler(at.tex, tempTexture.get());
        setPassUniforms(*p, at, false, false);
        drawQuad(device);
    }
    if (sampler && at.tex >= 0) device.setSamplerObject(at.tex, nullptr);
}

} // namespace tyx::demo
