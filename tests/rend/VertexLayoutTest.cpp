#include <gtest/gtest.h>

#include "rend/BufferObject.h"

namespace tyx::rend {
namespace {

TEST(VertexLayoutTest, AFullLayoutIgnoresFurtherAttributes) {
    VertexBuffer vb; // no GL name: layout only
    for (int i = 0; i < 8; ++i)
        vb.addAttribute(VertexSemantic(i % 7), i * 4, 1, 4);
    EXPECT_EQ(vb.attributeCount(), 7);
    // The eighth (offset 28) went nowhere; the seventh is intact.
    EXPECT_EQ(vb.attribute(6).offset, 24);
    EXPECT_EQ(vb.attribute(6).semantic, VertexSemantic::BoneWeight);
}

TEST(VertexLayoutTest, SemanticsAreTheShaderInputNames) {
    EXPECT_STREQ(semanticName(VertexSemantic::Position), "POSITION");
    EXPECT_STREQ(semanticName(VertexSemantic::Texcoord), "TEXCOORD");
    EXPECT_STREQ(semanticName(VertexSemantic::BoneWeight), "BONE_WEIGHT");
    EXPECT_STREQ(semanticName(VertexSemantic(200)), "UNKNOWN");
}

} // namespace
} // namespace tyx::rend
