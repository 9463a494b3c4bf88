#pragma once

#include <vector>

#include "svg/Model.h"

namespace tyx::svg {

// A model whose path is a blend of key shapes with identical commands:
// position 0 is the first shape, 1 the second, and so on.
//
// Stream: "MOMD" v1.1 (any version read); layout in MorphModel::describe.
class MorphModel : public Model {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(MorphModel);
    core::Ref<Node> clone() const override;
    // The union of the bounds of every shape (empty when there are none).
    void computeBounds() override;

    // Appends a shape compatible with the first one (same command bytes and
    // coordinate count). Returns its index, or -1 (logged) when it cannot be
    // blended with the others. The first usable shape also becomes the
    // drawn path.
    int addMorphPath(core::Ref<vg::Path> shape);
    // Rebuilds the drawn path at position x (clamped to the shapes) unless
    // the position is within 1e-6 of the last one.
    void setMorphPosition(float x);

    const std::vector<core::Ref<vg::Path>>& morphPaths() const { return morphPaths_; }
    float morphPosition() const { return morphPosition_; }

private:
    void uniteShapeBounds();

    std::vector<core::Ref<vg::Path>> morphPaths_;
    float morphPosition_ = 0;
};

} // namespace tyx::svg
