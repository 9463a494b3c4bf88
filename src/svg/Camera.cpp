/*
 * Gives the scene a view: each update rebuilds the transform's local matrix and stores its inverse
 * as the view matrix, which clone carries over and the stream does not hold.
 */
#include "svg/Camera.h"

#include "core/Factory.h"

namespace tyx::svg {

class CameraCreator final : public core::CreatorFor<Camera> {};
static CameraCreator cameraCreator;

namespace {
constexpr io::ChunkHeader cameraHeader("2CAM", 1, 1);
constexpr float inverseThreshold = 1e-20f;
} // namespace

// A camera starts with a 1280 by 720 box from the origin as its local bounds.
Camera::Camera() { setLocalBounds(math::Box2({0, 0}, {1280, 720})); }

template <class Self, class Ar> bool Camera::describe(Self& self, Ar& ar) {
    return ar.chunk(cameraHeader) && Node::fields(self, ar);
}

TYX_DEFINE_FIELDS(Camera)

bool Camera::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool Camera::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Node> Camera::clone() const {
    core::Ref<Camera> copy(new Camera);
    copyTo(*copy);
    copy->viewMatrix_ = viewMatrix_;
    return copy;
}

void Camera::update(double time) {
    Node::update(time);
    transform().updateLocal();
    // The local matrix is refreshed first, so the inverse matches this update's transform.
    viewMatrix_ = transform().localMatrix.inverse(inverseThreshold);
}

} // namespace tyx::svg
