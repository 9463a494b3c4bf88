/*
 * An Image node draws a vg::Image with its blend mode; modes other than normal also need a paint,
 * which is set as the fill paint. The file also holds its stream layout, cloning and copying, the
 * linking of its paint and its default bounds.
 */
#include "svg/state/Image.h"

#include "core/Factory.h"
#include "svg/Model.h"
#include "vg/Context.h"
#include "vg/Image.h"
#include "vg/Paint.h"

namespace tyx::svg {

class ImageCreator final : public core::CreatorFor<Image> {};
static ImageCreator imageCreator;

namespace {
constexpr io::ChunkHeader imageHeader("IMAG", 1, 1);
}

Image::Image() = default;

Image::~Image() = default;

// "IMAG", drawable data, the image (presence byte, pointer record), the
// paint (optional object; a record of another class leaves it empty),
// imageMode, the spare pair, size, blendMode, a spare byte and a spare block
// of nine floats.
template <class Self, class Ar> bool Image::describe(Self& self, Ar& ar) {
    return ar.chunk(imageHeader) && Drawable::fields(self, ar) && ar.optionalPointer(self.image) &&
           ar.owned(self.paint) && ar(self.imageMode, self.sparePair, self.size, self.blendMode, self.spareByte,
                                      self.spareBlock);
}

TYX_DEFINE_FIELDS(Image)

bool Image::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool Image::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Node> Image::clone() const {
    core::Ref<Image> copy(new Image);
    copyTo(*copy);
    return copy;
}

void Image::copyTo(Node& target) const {
    if (auto* i = dynamic_cast<Image*>(&target)) {
        i->image = image;
        i->paint = paint;
        i->imageMode = imageMode;
        i->sparePair = sparePair;
        i->size = size;
        i->blendMode = blendMode;
        i->spareByte = spareByte;
        i->spareBlock = spareBlock;
    }
    Drawable::copyTo(target);
}

void Image::link() {
    Node::link();
    if (paint) linkPaint(*paint);
}

void Image::draw(vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform) {
    // Modes beyond stencil have no shader to draw them with.
    if (!image || imageMode < vg::ImageMode::Normal || imageMode > vg::ImageMode::Stencil) return;
    if (imageMode != vg::Context::ImageNormal) {
        // Modes other than normal draw through the paint, so without one nothing is drawn.
        if (!paint) return;
        // The fill paint matrix is set before the paint is installed and is passed to drawImage
        // below.
        context.fillPaintMatrix = transform.fillPaintWorldMatrix;
        context.setPaint(vg::Context::FillMode, paint.get());
    }
    // Kept in the context as well as passed on to drawImage.
    context.imageUserToSurface = viewMatrix * transform.worldMatrix;
    context.setBlendMode(blendMode);
    if (context.imageBatcher().pending()) context.flushImages();
    // Normal mode takes the context's default paint; every other mode takes the fill paint set
    // above.
    vg::Paint* drawn = imageMode == vg::Context::ImageNormal ? context.defaultPaint() : context.fillPaint();
    context.drawImage(image.get(), drawn, imageMode, context.imageUserToSurface, context.fillPaintMatrix,
                      context.colorTransform());
}

void Image::computeBounds() {
    // Bounds that already have an area are kept, whether they were set elsewhere or read.
    if (localBounds().hasArea()) return;
    // Spans the origin to size: a size of (64, 32) gives the box (0, 0) to (64, 32).
    setLocalBounds(math::Box2::of({{0, 0}, size}));
}

} // namespace tyx::svg
