/*
 * Generates GLSL source for each combination of paint, image-mode and colour-transform bits,
 * compiles it into a program and caches it. Each cached program is stored with its uniform
 * locations and sampler units in a slot table keyed by those bits. variantBits turns a paint type
 * and image mode into bits. getVariant looks the bits up; on a miss it builds a name and both
 * sources from the bits, compiles them, records the slots and stores the result. The scissor and
 * masking programs have fixed sources but go through the same table via special(). initiate must
 * run first: it sizes the table and compiles a fixed set of programs ahead, and until then lookups
 * give the empty result.
 */
#include "vg/ShaderCache.h"

#include "core/Log.h"
#include "vg/Paint.h"

namespace tyx::vg {

namespace {

// Matches when bits share any bit with mask, so a group mask such as variant::gradients matches
// any of its members.
bool any(uint64_t bits, uint64_t mask) { return (bits & mask) != 0; }

// These declarations are shared by every gradient fragment shader: the ramp texture, an offset
// added to the ramp position, and the paint position interpolated from the vertex stage.
const char* const rampUniforms = "uniform sampler2D colorRamp;\nuniform float offset;\nin vec2 paintPos;\n";
// Samples the ramp along its middle row at the shifted position and multiplies the sample into the
// colour built so far.
const char* const rampLookup = "finalColor *= texture(colorRamp, vec2(colorRampPosition + offset, 0.5));\n";

} // namespace

// Scissor vertices go through the projection only, with no userToSurface, and every fragment gets
// one constant colour.
const char* const scissorVertexSource = "#version 460 core\nuniform mat4 ProjectionMatrix;\nlayout (location = 0) in "
                                        "vec2 POSITION;\nvoid main() { \ngl_Position = ProjectionMatrix * "
                                        "vec4(POSITION, 1.0, 1.0);\n}\n";
const char* const scissorFragmentSource = "#version 460 core\nlayout (location = 0) out vec4 frag_color;\nvoid main() "
                                          "{\nfrag_color = vec4(1.0, 0.0, 1.0, 1.0);\n}\n";
// Masking geometry is mapped through userToSurface before the projection, and every fragment is
// written opaque white.
const char* const maskingVertexSource =
    "#version 460 core\nuniform mat3 userToSurface;\nuniform mat4 ProjectionMatrix;\nlayout (location = 0) in vec2 "
    "POSITION;\nvoid main() {\nvec3 spos = userToSurface * vec3(POSITION, 1.0);\ngl_Position = ProjectionMatrix * "
    "vec4(spos, 1.0);\n}\n";
const char* const maskingFragmentSource =
    "#version 460 core\nlayout (location = 0) out vec4 frag_color;\nvoid main() {\nfrag_color = vec4(1.0);\n}\n";

// getVariant reads this array as names[i] alongside VariantUniforms::Slot(i), so the order here
// must follow the Slot enumeration.
const char* const VariantUniforms::names[slotCount] = {
    "color",           "start",          "stop",      "c",       "f",     "radius",        "offset",
    "colorXformScale", "colorXformBias", "colorRamp", "pattern", "image", "userToSurface", "surfaceToPaint",
    "surfaceToPattern"};

// The three image tests are exclusive, so at most one image bit is added, and ImageMode::None adds
// none.
uint64_t variantBits(uint8_t paintType, ImageMode imageMode, bool colorTransform) {
    uint64_t bits = Paint::variantBits(paintType);
    if (imageMode == ImageMode::Normal) bits |= variant::ImageNormal;
    if (imageMode == ImageMode::Multiply) bits |= variant::ImageMultiply;
    if (imageMode == ImageMode::Stencil) bits |= variant::ImageStencil;
    if (colorTransform) bits |= variant::ColorXform;
    return bits;
}

// Only the first paint bit and the first image bit found are named, while every remaining flag
// that is set is appended. For example, LinearGradient with ImageMultiply and ColorXform gives
// "LinearGradientImageMultiplyColorXform". The name labels the program and any compile-failure
// log.
std::string variantName(uint64_t bits) {
    std::string name;
    static constexpr std::pair<uint64_t, const char*> paints[] = {{variant::Color, "Color"},
                                                                  {variant::LinearGradient, "LinearGradient"},
                                                                  {variant::RadialGradient, "RadialGradient"},
                                                                  {variant::ConicalGradient, "ConicalGradient"},
                                                                  {variant::SphericalGradient, "SphericalGradient"}};
    for (auto [bit, text] : paints)
        if (bits & bit) {
            name += text;
            break;
        }
    if (bits & variant::Pattern) name += "Pattern";
    static constexpr std::pair<uint64_t, const char*> images[] = {{variant::ImageNormal, "ImageNormal"},
                                                                  {variant::ImageMultiply, "ImageMultiply"},
                                                                  {variant::ImageStencil, "ImageStencil"}};
    for (auto [bit, text] : images)
        if (bits & bit) {
            name += text;
            break;
        }
    static constexpr std::pair<uint64_t, const char*> rest[] = {{variant::Tinted, "Tinted"},
                                                                {variant::ColorXform, "ColorXform"},
                                                                {variant::Scissor, "Scissor"},
                                                                {variant::Masking, "Masking"}};
    for (auto [bit, text] : rest)
        if (bits & bit) name += text;
    return name;
}

// Each output declared here is written in main under the same test, and the fragment source
// declares the matching inputs. spos, the surface position, feeds the paint, pattern and
// projection steps alike.
std::string variantVertexSource(uint64_t b) {
    std::string s = "#version 460 core\nuniform mat3 userToSurface;\nuniform mat4 ProjectionMatrix;\nlayout "
                    "(location = 0) in vec2 POSITION;\n";
    if (any(b, variant::gradients)) s += "uniform mat3 surfaceToPaint;\nout vec2 paintPos;\n";
    if (any(b, variant::Pattern)) s += "uniform mat3 surfaceToPattern;\nout vec2 patternPos;\n";
    if (any(b, variant::images)) s += "layout (location = 4) in vec2 TEXCOORD;\nout vec2 imagePos;\n";
    s += "void main()\n{\nvec3 spos = userToSurface * vec3(POSITION, 1.0);\n";
    if (any(b, variant::gradients)) s += "paintPos = (surfaceToPaint * spos).xy;\n";
    if (any(b, variant::Pattern)) s += "patternPos = (surfaceToPattern * spos).xy;\n";
    if (any(b, variant::images)) s += "imagePos = TEXCOORD;\n";
    s += "gl_Position = ProjectionMatrix * vec4(spos, 1.0);\n}\n";
    return s;
}

// finalColor starts as opaque white, so each enabled stage can multiply into it in turn. The
// stages run in this order: paint colour or gradient ramp, then pattern, then image, and last the
// colour transform.
std::string variantFragmentSource(uint64_t b) {
    std::string s = "#version 460 core\nlayout (location = 0) out vec4 frag_color;\n";
    if (any(b, variant::paints)) {
        if (any(b, variant::Color | variant::Tinted)) s += "uniform vec4 color;\n";
        if (b & variant::LinearGradient)
            s += std::string("uniform vec2 start;\nuniform vec2 stop;\n") + rampUniforms;
        else if (b & variant::RadialGradient)
            s += std::string("uniform vec2 c;\nuniform vec2 f;\nuniform float radius;\n") + rampUniforms;
        else if (any(b, variant::ConicalGradient | variant::SphericalGradient))
            s += std::string("uniform vec2 c;\nuniform float radius;\n") + rampUniforms;
        // The pattern is declared only inside the paint block, matching the test that samples it
        // in main.
        if (b & variant::Pattern) s += "uniform sampler2D pattern;\nin vec2 patternPos;\n";
    }
    if (any(b, variant::images)) s += "uniform sampler2D image;\nin vec2 imagePos;\n";
    if (b & variant::ColorXform) s += "uniform vec4 colorXformScale;\nuniform vec4 colorXformBias;\n";
    s += "void main()\n{\nvec4 finalColor = vec4(1.0, 1.0, 1.0, 1.0);\n";
    // The conical and spherical branches take the point's angle about c. The spherical branch also
    // adds the fractional part of distance over radius, so its ramp position repeats every radius
    // of distance.
    if (any(b, variant::paints)) {
        if (any(b, variant::Color | variant::Tinted)) s += "finalColor = color;\n";
        // The linear position is the projection of the point onto the start-to-stop vector,
        // divided by that vector's squared length, so start maps to 0 and stop to 1. With start
        // (0,0), stop (10,0) and paintPos (5,3) the position is 50/100 = 0.5. The max() keeps the
        // division finite when start equals stop.
        if (b & variant::LinearGradient)
            s += std::string("vec2 d = stop - start;\nfloat paintNumer = dot(d, paintPos - start);\nfloat paintDenom "
                             "= max(dot(d, d), 0.000001);\nfloat colorRampPosition = paintNumer / paintDenom;\n") +
                 rampLookup;
        else if (b & variant::RadialGradient)
            // The ray from the focus f through the point meets the circle at
            // s times the point's offset D from the focus; the ramp runs from
            // 0 at the focus to 1 on the circle, so the position is 1/s for
            // the positive root of |D|^2 s^2 + 2 (D.CF) s - K = 0 with
            // K = r^2 - |CF|^2 > 0 (the focus lies inside the circle). Each
            // branch adds terms of one sign, so no digits cancel when the
            // focus sits close to the circle.
            s += std::string("vec2  paintD = paintPos - f;\nvec2  paintCF = f - c;\nfloat paintA = dot(paintD, "
                             "paintD);\nfloat paintDot = dot(paintD, paintCF);\nfloat paintK = max(radius*radius - "
                             "dot(paintCF, paintCF), 1e-20);\nfloat paintRoot = sqrt(paintA*paintK + "
                             "paintDot*paintDot);\nfloat colorRampPosition = paintDot >= 0.0 ? (paintRoot + paintDot) "
                             "/ paintK : paintA / (paintRoot - paintDot);\n") +
                 rampLookup;
        else if (b & variant::ConicalGradient)
            s += std::string("vec2 d = paintPos - c;\nfloat colorRampPosition = 0.159154943092*atan(d.y, d.x) + "
                             "0.5;\n") +
                 rampLookup;
        else if (b & variant::SphericalGradient)
            s += std::string("vec2 d = paintPos - c;\nfloat colorRampPosition = 0.159154943092*atan(d.y, d.x) + "
                             "mod(sqrt(dot(d,d))/radius, 1.0);\n") +
                 rampLookup;
        if (b & variant::Pattern) s += "finalColor *= texture(pattern, patternPos);\n";
    }
    // Normal and Multiply scale the whole colour by the image, alpha included. Stencil scales only
    // rgb and keeps the paint's alpha.
    if (any(b, variant::ImageNormal | variant::ImageMultiply))
        s += "finalColor *= texture(image, imagePos);\n";
    else if (b & variant::ImageStencil)
        s += "finalColor.rgb *= texture(image, imagePos).rgb;\n";
    // The transform comes last, so it acts on the combined paint, pattern and image colour.
    if (b & variant::ColorXform) s += "finalColor = finalColor*colorXformScale + colorXformBias;\n";
    s += "frag_color = finalColor;\n}\n";
    return s;
}

// The table is sized before any lookup, since getVariant and special return nothing while its
// capacity is 0. Every paint type is compiled with and without colour transform and no image, then
// the listed image pairs, then the two fixed programs. The first failure logs and returns false;
// programs compiled before it stay stored.
bool ShaderCache::initiate(int versionIndex) {
    loader_.versionIndex = versionIndex;
    slots_.resize(tableCapacity);
    core::Log& log = core::Log::instance();
    for (uint8_t kind = 0; kind < Paint::paintTypeCount; ++kind)
        for (bool xform : {false, true})
            if (!getVariant(kind, ImageMode::None, xform).program) {
                log.write("Unable to init vg image shaders cache");
                return false;
            }
    using enum ImageMode;
    // Only these paint-type and image-mode pairs are compiled ahead. Any other combination is
    // compiled the first time getVariant asks for it.
    static constexpr std::pair<uint8_t, ImageMode> imagePairs[] = {
        {0, Normal}, {0, Multiply}, {1, Multiply}, {2, Multiply}, {5, Multiply},
        {0, Stencil}, {1, Stencil}, {2, Stencil}, {5, Stencil}};
    for (auto [kind, mode] : imagePairs)
        for (bool xform : {false, true})
            if (!getVariant(kind, mode, xform).program) {
                log.write("Unable to init vg paint shaders cache");
                return false;
            }
    if (!getScissorProgram()) {
        log.write("Unable to init vg scissor shader cache");
        return false;
    }
    if (!getMaskingProgram()) {
        log.write("Unable to init vg masking shader cache");
        return false;
    }
    return true;
}

void ShaderCache::terminate() { slots_.release(); }

// The key is bits times keyMultiplier both here and in every store, so a lookup finds exactly what
// getVariant or special stored. A negative slot means the key is absent.
const VariantUniforms* ShaderCache::findVariant(uint64_t bits) const {
    const int64_t slot = slots_.find(bits * keyMultiplier);
    return slot < 0 ? nullptr : &slots_.at(size_t(slot));
}

const VariantUniforms* ShaderCache::store(uint64_t key, VariantUniforms&& uniforms) {
    return slots_.insert(key, std::move(uniforms));
}

// The two setShader results are combined with & rather than &&, so both stages are attached even
// when the first fails. On failure both sources are written to the log and null is returned.
core::Ref<rend::Program> ShaderCache::compile(const std::string& name, const std::string& vertex,
                                              const std::string& fragment) const {
    core::Ref<rend::Program> program(new rend::Program(name));
    rend::Shader* vs = loader_.loadFromBuffer(vertex.data(), vertex.size(), rend::ShaderStage::Vertex, "");
    rend::Shader* fs = loader_.loadFromBuffer(fragment.data(), fragment.size(), rend::ShaderStage::Fragment, "");
    const bool haveStages = program->setShader(vs) & program->setShader(fs);
    if (haveStages && program->compile()) return program;
    core::Log& log = core::Log::instance();
    log.print("Failed to compile \"%s\" shader program", name.c_str());
    log.beginSection("VS");
    log.write(vertex);
    log.endSection("VS");
    log.beginSection("FS");
    log.write(fragment);
    log.endSection("FS");
    return nullptr;
}

// A failed compilation is not stored, so the same bits are compiled again on the next request.
// Bits with neither a paint nor an image bit return empty_ without compiling anything.
const VariantUniforms& ShaderCache::getVariant(uint8_t paintType, ImageMode imageMode, bool colorTransform) {
    const uint64_t bits = variantBits(paintType, imageMode, colorTransform);
    if (const VariantUniforms* found = findVariant(bits)) return *found;
    if (slots_.capacity() == 0 || !(bits & (variant::paints | variant::images))) return empty_;
    const std::string name = variantName(bits);
    VariantUniforms u;
    u.program = compile(name, variantVertexSource(bits), variantFragmentSource(bits));
    if (!u.program) return empty_;
    // Sampler slots record the texture unit the program assigned; other slots record the uniform
    // location. A name the generated source does not declare, such as start in a solid-colour
    // variant, leaves that slot unchanged.
    for (int i = 0; i < VariantUniforms::slotCount; ++i) {
        const auto slot = VariantUniforms::Slot(i);
        const bool sampler = slot == VariantUniforms::ColorRampUnit || slot == VariantUniforms::PatternUnit ||
                             slot == VariantUniforms::ImageUnit;
        if (sampler) {
            if (const auto* s = u.program->findSampler(VariantUniforms::names[i])) u.slots[size_t(i)] = s->unit;
        } else if (const auto* info = u.program->findUniform(VariantUniforms::names[i])) {
            u.slots[size_t(i)] = info->location;
        }
    }
    u.paintType = paintType;
    u.imageMode = imageMode;
    // When store gives no entry, the compiled program is dropped and empty_ is returned.
    const VariantUniforms* stored = store(bits * keyMultiplier, std::move(u));
    return stored ? *stored : empty_;
}

// The fixed programs share the table and key scheme with the variants, keyed by a single Scissor
// or Masking bit. Only userToSurface is looked up. The scissor source does not declare it, so the
// scissor program's slot stays unchanged.
rend::Program* ShaderCache::special(uint64_t bits, const char* vertex, const char* fragment) {
    if (const VariantUniforms* found = findVariant(bits)) return found->program.get();
    if (slots_.capacity() == 0) return nullptr;
    VariantUniforms u;
    u.program = compile("", vertex, fragment);
    if (!u.program) return nullptr;
    if (const auto* info = u.program->findUniform("userToSurface"))
        u.slots[VariantUniforms::UserToSurface] = info->location;
    const VariantUniforms* stored = store(bits * keyMultiplier, std::move(u));
    return stored ? stored->program.get() : nullptr;
}

rend::Program* ShaderCache::getScissorProgram() {
    return special(variant::Scissor, scissorVertexSource, scissorFragmentSource);
}

rend::Program* ShaderCache::getMaskingProgram() {
    return special(variant::Masking, maskingVertexSource, maskingFragmentSource);
}

} // namespace tyx::vg
