#include "svg/PaintLookup.h"

#include "svg/Model.h"
#include "vg/Paint.h"

namespace tyx::svg {

vg::Paint* lookUpPaint(Node& node, uint8_t selector) {
    if (auto* model = dynamic_cast<Model*>(&node)) return (selector == 1 ? model->fillPaint : model->strokePaint).get();
    return nullptr;
}

} // namespace tyx::svg
