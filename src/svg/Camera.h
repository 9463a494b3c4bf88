#pragma once

#include "svg/Node.h"

namespace tyx::svg {

// Supplies a renderer's view: viewMatrix is the inverse of the camera's local
// matrix (zero while that is singular, and before the first update).
// Stream: "2CAM" v1.1; layout in Camera::describe.
class Camera : public Node {
public:
    Camera();
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(Camera);
    core::Ref<Node> clone() const override;
    void update(double time) override;

    const math::Mat3& viewMatrix() const { return viewMatrix_; }

private:
    math::Mat3 viewMatrix_ = math::Mat3::zero();
};

} // namespace tyx::svg
