#pragma once

#include <cstdint>

#include "svg/Drawable.h"

namespace tyx::svg {

// Draws nothing: drawing it performs one of the context's scissor-mask
// operations, so that a run of these nodes in the draw list builds a stencil
// mask from the shapes between them and clips later drawing to it.
//
// Stream: "SCST" v1.1 (any version read); layout in ScissorState::describe
// (node data without a geometry scale).
class ScissorState : public Drawable {
public:
    enum Operation : uint64_t {
        ClearMask = 1, // clearScissorMask
        BeginMask = 2, // beginScissorMask: what follows writes only the mask
        EndMask = 3,   // endScissorMask
        Enable = 4,    // enableScissor: drawing reaches only masked pixels
        Disable = 5,   // disableScissor
    };

    ScissorState();
    ~ScissorState() override;

    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(ScissorState);
    core::Ref<Node> clone() const override;
    void copyTo(Node& target) const override;
    // The operation of scissorOperation; any other value does nothing.
    void draw(vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform) override;
    void computeBounds() override {}

    uint64_t scissorOperation = 0;
};

} // namespace tyx::svg
