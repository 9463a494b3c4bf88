// Variant bits, names and generated GLSL of the vector-graphics programs.

#include <gtest/gtest.h>

#include <string>

#include "vg/ShaderCache.h"

namespace tyx::vg {
namespace {

// Checks that variantBits turns a paint kind, an image mode and a colour-transform flag into a bit
// set, and that variantName spells that set back as a name. It also checks the GLSL that
// variantVertexSource and variantFragmentSource emit for chosen sets. The case table drives the
// bits-and-names test. Two variants are compared against their whole vertex and fragment sources,
// while image and angular-gradient variants are only searched for key lines.
struct VariantCase {
    uint8_t paintType;
    ImageMode imageMode;
    bool colorTransform;
    // Compared exactly, so an extra or missing bit fails the case.
    uint64_t bits;
    // Also serves as the SCOPED_TRACE label, so a failure names its case.
    const char* name;
};

const VariantCase variantCases[] = {
    {0, ImageMode::None, false, 0x1, "Color"},
    // Gradient before pattern, image mode after, then the flags.
    {16, ImageMode::None, true, 0x300024, "RadialGradientPatternTintedColorXform"},
    {7, ImageMode::None, true, 0x300004, "RadialGradientTintedColorXform"},
    {5, ImageMode::Stencil, true, 0x200420, "PatternImageStencilColorXform"},
    {0, ImageMode::Normal, false, 0x101, "ColorImageNormal"},
    {1, ImageMode::Multiply, false, 0x202, "LinearGradientImageMultiply"},
    {18, ImageMode::None, false, 0x100030, "SphericalGradientPatternTinted"},
    {13, ImageMode::None, false, 0x28, "ConicalGradientPattern"},
    // A paint kind outside the table has no paint bits.
    {19, ImageMode::Normal, false, 0x100, "ImageNormal"},
};

TEST(ShaderVariant, BitsAndNames) {
    for (const VariantCase& c : variantCases) {
        SCOPED_TRACE(c.name);
        const uint64_t bits = variantBits(c.paintType, c.imageMode, c.colorTransform);
        EXPECT_EQ(bits, c.bits);
        // The name comes from the computed bits, not the table's, so a wrong bit fails both
        // checks.
        EXPECT_EQ(variantName(bits), c.name);
    }
    // These flags are not produced by any variantBits call here, so their names are checked on
    // their own.
    EXPECT_EQ(variantName(variant::Scissor), "Scissor");
    EXPECT_EQ(variantName(variant::Masking), "Masking");
}

TEST(ShaderVariant, FlatColourTexts) {
    // Kind 0 with no image and no transform is the smallest program: no paint outputs in the
    // vertex stage.
    const uint64_t bits = variantBits(0, ImageMode::None, false);
    EXPECT_EQ(
        variantVertexSource(bits),
        "#version 460 core\nuniform mat3 userToSurface;\nuniform mat4 ProjectionMatrix;\nlayout (location = 0) in "
        "vec2 POSITION;\nvoid main()\n{\nvec3 spos = userToSurface * vec3(POSITION, 1.0);\ngl_Position = "
        "ProjectionMatrix * vec4(spos, 1.0);\n}\n");
    // The whole text is compared, so any change in spacing or line order fails; finalColor starts
    // white and is then replaced by the uniform colour.
    EXPECT_EQ(
        variantFragmentSource(bits),
        "#version 460 core\nlayout (location = 0) out vec4 frag_color;\nuniform vec4 color;\nvoid main()\n{\nvec4 "
        "finalColor = vec4(1.0, 1.0, 1.0, 1.0);\nfinalColor = color;\nfrag_color = finalColor;\n}\n");
}

TEST(ShaderVariant, TintedLinearPatternWithTransformTexts) {
    // Kind 15 with a transform needs both surfaceToPaint and surfaceToPattern positions; the
    // fragment multiplies ramp, pattern, then applies scale and bias.
    const uint64_t bits = variantBits(15, ImageMode::None, true);
    EXPECT_EQ(
        variantVertexSource(bits),
        "#version 460 core\nuniform mat3 userToSurface;\nuniform mat4 ProjectionMatrix;\nlayout (location = 0) in "
        "vec2 POSITION;\nuniform mat3 surfaceToPaint;\nout vec2 paintPos;\nuniform mat3 surfaceToPattern;\nout "
        "vec2 patternPos;\nvoid main()\n{\nvec3 spos = userToSurface * vec3(POSITION, 1.0);\npaintPos = "
        "(surfaceToPaint * spos).xy;\npatternPos = (surfaceToPattern * spos).xy;\ngl_Position = "
        "ProjectionMatrix * vec4(spos, 1.0);\n}\n");
    // The ramp position projects paintPos onto stop minus start, over its squared length clamped
    // at 0.000001 so equal endpoints never divide by zero: start (0,0), stop (10,0), paintPos
    // (5,3) gives 50/100 = 0.5.
    EXPECT_EQ(variantFragmentSource(bits),
              "#version 460 core\nlayout (location = 0) out vec4 frag_color;\nuniform vec4 color;\nuniform vec2 "
              "start;\nuniform vec2 stop;\nuniform sampler2D colorRamp;\nuniform float offset;\nin vec2 "
              "paintPos;\nuniform sampler2D pattern;\nin vec2 patternPos;\nuniform vec4 colorXformScale;\nuniform vec4 "
              "colorXformBias;\nvoid main()\n{\nvec4 finalColor = vec4(1.0, 1.0, 1.0, 1.0);\nfinalColor = "
              "color;\nvec2 d = stop - start;\nfloat paintNumer = dot(d, paintPos - start);\nfloat paintDenom = "
              "max(dot(d, d), 0.000001);\nfloat colorRampPosition = paintNumer / paintDenom;\nfinalColor *= "
              "texture(colorRamp, vec2(colorRampPosition + offset, 0.5));\nfinalColor *= texture(pattern, "
              "patternPos);\nfinalColor = finalColor*colorXformScale + colorXformBias;\nfrag_color = finalColor;\n}\n");
}

// Image variants read TEXCOORD; the stencil mode multiplies only the rgb of
// the image into the paint colour.
TEST(ShaderVariant, ImageModes) {
    const std::string stencil = variantFragmentSource(variantBits(5, ImageMode::Stencil, true));
    EXPECT_NE(stencil.find("finalColor.rgb *= texture(image, imagePos).rgb;\n"), std::string::npos);
    // Stencil must replace, not add to, the full rgba multiply.
    EXPECT_EQ(stencil.find("finalColor *= texture(image, imagePos);\n"), std::string::npos);
    for (ImageMode mode : {ImageMode::Normal, ImageMode::Multiply}) {
        const uint64_t bits = variantBits(0, mode, false);
        EXPECT_NE(variantFragmentSource(bits).find("finalColor *= texture(image, imagePos);\n"), std::string::npos);
        EXPECT_NE(variantVertexSource(bits).find("layout (location = 4) in vec2 TEXCOORD;\nout vec2 imagePos;\n"),
                  std::string::npos);
    }
    // Variants without an image must not declare the TEXCOORD input.
    EXPECT_EQ(variantVertexSource(variantBits(0, ImageMode::None, false)).find("TEXCOORD"), std::string::npos);
}

// Angle 0 maps to the middle of a conical ramp; the spherical kind adds the
// distance in radii, wrapped.
TEST(ShaderVariant, AngularGradientTexts) {
    EXPECT_NE(variantFragmentSource(variantBits(3, ImageMode::None, false))
                  .find("float colorRampPosition = 0.159154943092*atan(d.y, d.x) + 0.5;\n"),
              std::string::npos);
    const std::string spherical = variantFragmentSource(variantBits(4, ImageMode::None, false));
    // The mod repeats the ramp every radius: a distance of 2.5 with radius 1 gives position 0.5.
    EXPECT_NE(spherical.find("mod(sqrt(dot(d,d))/radius, 1.0)"), std::string::npos);
    EXPECT_NE(spherical.find("uniform vec2 c;\nuniform float radius;\n"), std::string::npos);
    // Unlike the flat and linear variants above, this one declares no colour uniform.
    EXPECT_EQ(spherical.find("uniform vec4 color;"), std::string::npos);
}

} // namespace
} // namespace tyx::vg
