// Programs built through the loader: version replacement, the uniform,
// sampler, attribute and block tables, and failures reported with reasons.
#include <gtest/gtest.h>

#include <set>

#include "RendGLFixture.h"
#include "rend/Texture2D.h"

namespace tyx::rend {
namespace {

using ProgramGLTest = DeviceTest;

// This passes only if the loader swaps the version line for 4.60 and inserts the preamble, because
// the fragment stage has an #error guard and uses PREAMBLE_COLOR.
TEST_F(ProgramGLTest, Version330SourceRunsAs460WithThePreamble) {
    // The fragment stage refuses to build unless it really is 4.60, and takes
    // its colour from the preamble.
    core::Ref<Program> p = program(passThroughVertex,
                                   "#version 330\n#if __VERSION__ != 460\n#error not 460\n#endif\n"
                                   "out vec4 result;\nvoid main() { result = PREAMBLE_COLOR; }\n",
                                   "#define PREAMBLE_COLOR vec4(0.0, 1.0, 1.0, 1.0)\n");
    ASSERT_TRUE(p);
    // rfind with position 0 returns 0 only when the source starts with the text, so the preamble
    // must come right after the new version line.
    EXPECT_EQ(p->shader(ShaderStage::Fragment)->source().rfind("#version 460 core\n#define PREAMBLE_COLOR", 0), 0u);
    core::Ref<VertexBuffer> vb = fullScreen();
    device->setFramebuffer(target.get());
    device->setProgram(p.get());
    device->setVertexBuffer(vb.get());
    device->drawArrays(GL_TRIANGLES, 0, 3);
    // Pixel (4,4) lies inside the oversized full-screen triangle; the colour vec4(0,1,1,1) becomes
    // 0,255,255,255 in RGBA8.
    EXPECT_EQ(pixel(4, 4), (Rgba{0, 255, 255, 255}));
}

TEST_F(ProgramGLTest, BlockUniformsHoldTheirOffsets) {
    core::Ref<Program> p = program(
        passThroughVertex, "#version 330\nlayout (std140) uniform Params { vec4 first; float second; vec4 third; };\n"
                           "out vec4 result;\nvoid main() { result = third + first * second; }\n");
    ASSERT_TRUE(p);
    const Program::UniformBlockInfo* block = p->findUniformBlock("Params");
    ASSERT_NE(block, nullptr);
    // Under std140, first takes bytes 0 to 16 and second sits at 16. third is a vec4, so it is
    // aligned up to 32 and the block ends at 48.
    EXPECT_EQ(block->dataSize, 48);
    struct Member {
        const char* name;
        int32_t offset;
    };
    for (Member m : {Member{"first", 0}, Member{"second", 16}, Member{"third", 32}}) {
        SCOPED_TRACE(m.name);
        const Program::UniformInfo* u = p->findUniform(m.name);
        ASSERT_NE(u, nullptr);
        // For a block member, location holds its byte offset inside the block rather than a
        // uniform location.
        EXPECT_EQ(u->location, m.offset);
        EXPECT_EQ(u->blockIndex, block->index);
    }

    // The block is bound to the binding point of its index: filling a buffer
    // at the recorded offsets reaches the shader.
    float data[12] = {};
    // Indices count floats, so each byte offset is divided by 4.
    data[0] = 0.5f;          // first.r
    data[16 / 4] = 1.0f;     // second
    data[32 / 4 + 2] = 1.0f; // third.b
    data[32 / 4 + 3] = 1.0f; // third.a
    core::Ref<BufferObject> ubo(new BufferObject(BufferKind::Uniform));
    ASSERT_TRUE(ubo->initiate());
    // sizeof data is 12 floats, 48 bytes, which matches the block's dataSize.
    ubo->refill(sizeof data, data, BufferUsage::StaticDraw);
    core::Ref<VertexBuffer> vb = fullScreen();
    device->setFramebuffer(target.get());
    device->setProgram(p.get());
    // The buffer goes to binding point block->index; this works only if the program binds each
    // block to its own index.
    device->bindBufferBase(ubo.get(), GLuint(block->index));
    device->setVertexBuffer(vb.get());
    device->drawArrays(GL_TRIANGLES, 0, 3);
    Rgba px = pixel(4, 4);
    // The shader computes third + first * second = (0,0,1,1) + (0.5,0,0,0) * 1 = (0.5,0,1,1); 0.5
    // * 255 is 127.5, hence 128 with a tolerance of 1.
    EXPECT_NEAR(px[0], 128, 1);
    EXPECT_EQ(px[2], 255);
}

TEST_F(ProgramGLTest, SamplersGetUnitsInActiveUniformOrder) {
    core::Ref<Program> p =
        program(passThroughVertex, "#version 330\nuniform sampler2D redMap;\nuniform sampler2D greenMap;\n"
                                   "uniform sampler2D blueMap;\nout vec4 result;\n"
                                   "void main() { result = vec4(texture(redMap, vec2(0.5)).r, "
                                   "texture(greenMap, vec2(0.5)).g, texture(blueMap, vec2(0.5)).b, 1.0); }\n");
    ASSERT_TRUE(p);
    const char* names[3] = {"redMap", "greenMap", "blueMap"};
    std::set<int32_t> units;
    core::Ref<Texture2D> textures[3];
    for (int i = 0; i < 3; ++i) {
        const Program::SamplerInfo* s = p->findSampler(names[i]);
        ASSERT_NE(s, nullptr) << names[i];
        EXPECT_EQ(s->type, GL_SAMPLER_2D);
        // The units go into a set so the check after the loop can confirm they are distinct and
        // exactly 0, 1 and 2.
        units.insert(s->unit);
        // The unit in the table is the unit the program samples from.
        GLint value = -1;
        // This reads back the sampler uniform's value in GL, which is the texture unit it samples
        // from.
        glGetUniformiv(p->glName(), glGetUniformLocation(p->glName(), names[i]), &value);
        EXPECT_EQ(value, s->unit);
        // The active index decides the unit.
        GLuint index = 0;
        // The active uniform index from GL must equal the unit in the table.
        glGetUniformIndices(p->glName(), 1, &names[i], &index);
        EXPECT_EQ(int(index), s->unit) << names[i];

        uint8_t texel[4] = {0, 0, 0, 255};
        // Texture i is fully lit only in channel i, so each map contributes one channel and the
        // combined pixel is white.
        texel[i] = 255;
        textures[i] = Texture2D::create(1, 1, pixel_format::RGBA8);
        textures[i]->bind();
        textures[i]->updateData(texel);
        textures[i]->unbind();
    }
    EXPECT_EQ(units, (std::set<int32_t>{0, 1, 2}));
    // Samplers are kept in their own table and are not found by findUniform.
    EXPECT_EQ(p->findUniform("redMap"), nullptr); // samplers are not uniforms

    core::Ref<VertexBuffer> vb = fullScreen();
    device->setFramebuffer(target.get());
    device->setProgram(p.get());
    for (int i = 0; i < 3; ++i)
        device->setSampler(p->findSampler(names[i])->unit, textures[i].get());
    device->setVertexBuffer(vb.get());
    device->drawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(pixel(4, 4), (Rgba{255, 255, 255, 255}));
}

TEST_F(ProgramGLTest, ArraysAndAttributesAreStoredByBareName) {
    core::Ref<Program> p =
        program("#version 330\nlayout (location = 0) in vec2 POSITION;\n"
                "layout (location = 3) in vec4 COLOR;\nout vec4 tint;\n"
                "void main() { tint = COLOR; gl_Position = vec4(POSITION, 0.0, 1.0); }\n",
                "#version 330\nuniform vec4 palette[3];\nuniform mat3 NormalMatrix;\nin vec4 tint;\n"
                "out vec4 result;\nvoid main() { result = tint * palette[2] + vec4(NormalMatrix[0], 0.0); }\n");
    ASSERT_TRUE(p);
    const Program::UniformInfo* palette = p->findUniform("palette");
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->arraySize, 3);
    EXPECT_EQ(palette->blockIndex, -1);
    // GL names an active uniform array with a trailing [0], but the table stores it only under the
    // bare name.
    EXPECT_EQ(p->findUniform("palette[0]"), nullptr);
    // palette is not one of the known uniform names, so it adds no bit to the mask.
    EXPECT_EQ(p->knownUniforms(), 1u << 11); // NormalMatrix only

    struct Attribute {
        VertexSemantic semantic;
        int32_t location;
        int32_t components;
    };
    // Attributes are found by semantic; location comes from the layout qualifier and components
    // from vec2 or vec4.
    for (Attribute a : {Attribute{VertexSemantic::Position, 0, 2}, Attribute{VertexSemantic::Color, 3, 4}}) {
        SCOPED_TRACE(semanticName(a.semantic));
        const Program::AttributeInfo* info = p->findAttribute(a.semantic);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->location, a.location);
        EXPECT_EQ(info->components, a.components);
        EXPECT_EQ(info->componentType, GLenum(GL_FLOAT));
    }
    // No NORMAL input is declared, so the lookup returns null.
    EXPECT_EQ(p->findAttribute(VertexSemantic::Normal), nullptr);
}

TEST_F(ProgramGLTest, InvalidStageSetsFailWithTheirReasons) {
    // The capture is opened before any program is built so that each compile failure's message
    // lands in the log file.
    LogCapture log;
    ShaderLoader loader;
    auto shader = [&loader](ShaderStage stage, const char* text) { return loader.loadFromString(text, stage, ""); };
    const char* vertex = passThroughVertex;
    const char* evaluation = "#version 330\nlayout (triangles) in;\nvoid main() { gl_Position = vec4(0.0); }\n";
    const char* compute = "#version 330\nlayout (local_size_x = 1) in;\nvoid main() {}\n";
    const char* fragment = "#version 330\nout vec4 r;\nvoid main() { r = vec4(1.0); }\n";

    struct Case {
        const char* what;
        std::vector<std::pair<ShaderStage, const char*>> stages;
        const char* message;
    };
    const Case cases[] = {
        {"evaluation without control",
         {{ShaderStage::Vertex, vertex}, {ShaderStage::Fragment, fragment}, {ShaderStage::TessEvaluation, evaluation}},
         "You need to supply a tesselation control shader"},
        {"vertex alone",
         {{ShaderStage::Vertex, vertex}},
         "You need to supply geometry, tesselation and/or fragment shader to have a valid shader"},
        {"nothing", {}, "You need to supply shader objects before compiling"},
        {"vertex and compute",
         {{ShaderStage::Vertex, vertex}, {ShaderStage::Compute, compute}},
         "You need to supply either a vertex shader or a compute shader"},
        {"compute and fragment",
         {{ShaderStage::Compute, compute}, {ShaderStage::Fragment, fragment}},
         "You cannot supply geometry, tesselation and/or fragment shader with a compute shader"},
        // A compile error reports the shader's name and the driver's log.
        {"syntax error",
         {{ShaderStage::Vertex, vertex}, {ShaderStage::Fragment, "#version 330\nvoid main() { oops }\n"}},
         "<buffer> "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case uses a new program, so earlier stages never carry over; setShader accepts each
        // stage and only compile rejects the set.
        core::Ref<Program> p(new Program("broken"));
        for (auto& [stage, text] : c.stages)
            EXPECT_TRUE(p->setShader(shader(stage, text)));
        EXPECT_FALSE(p->compile());
        // A failed compile leaves the program without a GL name.
        EXPECT_EQ(p->glName(), 0u);
        // The log accumulates across cases, so each case's expected message must be distinct text.
        // For the syntax error only the shader name "<buffer>" is matched, since the driver's log
        // text varies.
        EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
    }
    core::Ref<Program> p(new Program("null"));
    // A null shader is refused outright.
    EXPECT_FALSE(p->setShader(nullptr));
}

TEST_F(ProgramGLTest, ProgramSwitchesRebindTheVertexLayout) {
    // Two programs placing POSITION at different locations: the buffer must
    // be laid out again for the second one.
    core::Ref<Program> a =
        program(passThroughVertex, "#version 330\nout vec4 r;\nvoid main() { r = vec4(1, 0, 0, 1); }\n");
    core::Ref<Program> b = program("#version 330\nlayout (location = 5) in vec2 POSITION;\n"
                                   "void main() { gl_Position = vec4(POSITION, 0.0, 1.0); }\n",
                                   "#version 330\nout vec4 r;\nvoid main() { r = vec4(0, 0, 1, 1); }\n");
    ASSERT_TRUE(a && b);
    core::Ref<VertexBuffer> vb = fullScreen();
    device->setFramebuffer(target.get());
    device->setProgram(a.get());
    device->setVertexBuffer(vb.get());
    device->drawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(pixel(4, 4), (Rgba{255, 0, 0, 255}));
    device->setProgram(b.get());
    // Changing the program clears the current vertex buffer, so setting the buffer again lays it
    // out for the new program's locations.
    EXPECT_EQ(device->currentVertexBuffer(), nullptr);
    device->setVertexBuffer(vb.get());
    device->drawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(pixel(4, 4), (Rgba{0, 0, 255, 255}));
    GLint enabled = 1;
    // Program a fed POSITION through array 0 and b uses location 5, so array 0 must be off after
    // the switch.
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0); // the first program's array was switched off
}

TEST_F(ProgramGLTest, SamplerObjectsFollowTheProgram) {
    core::Ref<Program> p = program(passThroughVertex, "#version 330\nuniform sampler2D image;\nout vec4 r;\n"
                                                      "void main() { r = texture(image, vec2(0.5)); }\n");
    core::Ref<Program> other =
        program(passThroughVertex, "#version 330\nout vec4 r;\nvoid main() { r = vec4(1.0); }\n");
    ASSERT_TRUE(p && other);
    core::Ref<Sampler> sampler(new Sampler);
    ASSERT_TRUE(sampler->initiate());
    // The sampler object is tied to texture unit 2 for program p only.
    p->addSamplerBinding(sampler.get(), 2);
    // GL_SAMPLER_BINDING is per texture unit, so unit 2 is made active before the query.
    auto boundSampler = [] {
        GLint bound = -1;
        glActiveTexture(GL_TEXTURE2);
        glGetIntegerv(GL_SAMPLER_BINDING, &bound);
        return GLuint(bound);
    };
    device->setProgram(p.get());
    EXPECT_EQ(boundSampler(), sampler->glName());
    device->setProgram(other.get());
    // Switching to a program without the binding leaves no sampler on unit 2.
    EXPECT_EQ(boundSampler(), 0u);
}

TEST_F(ProgramGLTest, FeedbackProgramsLinkWithoutLeavingRasterizerDiscardOn) {
    core::Ref<Program> p(new Program("feedback"));
    ShaderLoader loader;
    p->setShader(loader.loadFromString("#version 330\nlayout (location = 0) in vec2 POSITION;\nout vec2 moved;\n"
                                       "void main() { moved = POSITION * 2.0; gl_Position = vec4(0.0); }\n",
                                       ShaderStage::Vertex, ""));
    p->setShader(loader.loadFromString("#version 330\nout vec4 r;\nvoid main() { r = vec4(1.0); }\n",
                                       ShaderStage::Fragment, ""));
    // The varying moved is captured in interleaved mode; this is set before compile so the link
    // includes it.
    p->setFeedbackVaryings({"moved"}, Program::FeedbackMode::Interleaved);
    ASSERT_TRUE(p->compile());
    // Linking a feedback program must not leave GL_RASTERIZER_DISCARD enabled for later draws.
    EXPECT_EQ(glIsEnabled(GL_RASTERIZER_DISCARD), GL_FALSE);
    GLint varyings = 0;
    // GL reports one captured varying, so the feedback setup took part in the link.
    glGetProgramiv(p->glName(), GL_TRANSFORM_FEEDBACK_VARYINGS, &varyings);
    EXPECT_EQ(varyings, 1);
}

} // namespace
} // namespace tyx::rend
