/*
 * Picks which paint a paint controller acts on by testing the node's concrete type in turn.
 */
#include "svg/PaintLookup.h"

#include "svg/Model.h"
#include "svg/state/Image.h"
#include "svg/text/PathText.h"
#include "svg/text/Text.h"
#include "vg/Paint.h"

namespace tyx::svg {

vg::Paint* lookUpPaint(Node& node, uint8_t selector) {
    // The casts run in this order and the first match wins; any selector other than 1, such as 0
    // or 2, gives the stroke paint.
    if (auto* model = dynamic_cast<Model*>(&node)) return (selector == 1 ? model->fillPaint : model->strokePaint).get();
    if (auto* image = dynamic_cast<Image*>(&node)) return image->paint.get();
    if (auto* text = dynamic_cast<PathText*>(&node)) return (selector == 1 ? text->fillPaint : text->strokePaint).get();
    if (auto* text = dynamic_cast<Text*>(&node)) return (selector == 1 ? text->fillPaint : text->strokePaint).get();
    return nullptr;
}

} // namespace tyx::svg
