// Any bytes read as a stream of object records, of any registered class,
// must end in objects or in an exception: never a crash, a leak or an
// unbounded allocation. The records are linked and the objects checked as a
// demo load does (every renderer's tree, the clones' sources, the images'
// source chains); when all pass, the renderers are prepared and updated once.
// Then every link is dropped, as the system does when it lets go of its
// renderers, so that whatever the records linked is freed.
#include <cstdint>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "core/Ref.h"
#include "core/TypeCast.h"
#include "demo/DemoPlayer.h"
#include "svg/Node.h"
#include "svg/Renderer.h"
#include "svg/repeaters/SourceCycles.h"
#include "svg/repeaters/Sources.h"
#include "vg/Image.h"

namespace {

using namespace tyx;

struct Read {
    std::vector<core::Ref<core::Object>> objects;
    std::vector<svg::Node*> nodes, holders;
    std::vector<svg::Renderer*> renderers;
    std::vector<vg::Image*> images;
};

void sort(Read& read) {
    for (const auto& object : read.objects) {
        if (auto* renderer = core::fastCast<svg::Renderer>(object.get())) read.renderers.push_back(renderer);
        if (auto* image = core::fastCast<vg::Image>(object.get())) read.images.push_back(image);
        if (auto* node = core::fastCast<svg::Node>(object.get())) {
            read.nodes.push_back(node);
            if (core::fastCast<svg::SourceHolder>(node)) read.holders.push_back(node);
        }
    }
}

// The load's checks; when every tree passes, the renderers are played once.
void checkAndPlay(Read& read) {
    core::PointerSet inTrees;
    for (svg::Renderer* renderer : read.renderers)
        if (!renderer->checkTree(inTrees)) return;
    if (!svg::checkSourceHolderCycles(read.holders)) return;
    demo::DemoPlayer::cutImageSourceLoops(read.images);
    // Links reaching outside the checked trees are what the load drops.
    for (svg::Node* node : read.nodes)
        if (!inTrees.contains(node)) node->releaseLinks();
    for (svg::Renderer* renderer : read.renderers) {
        renderer->prepare();
        demo::DemoPlayer::updateScene(*renderer, 0.5);
    }
}

void releaseAll(Read& read) {
    for (svg::Renderer* renderer : read.renderers)
        renderer->releaseTree();
    for (svg::Node* node : read.nodes)
        node->releaseLinks();
    for (vg::Image* image : read.images)
        image->setSourceImage(nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& factory = core::Factory::instance();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    factory.clearLinker();
    Read read;
    try {
        while (in.peek() != std::char_traits<char>::eof()) core::Ref<core::Object> object(factory.readFromStream(in));
        if (factory.link(&read.objects)) {
            sort(read);
            checkAndPlay(read);
            releaseAll(read);
        }
    } catch (const std::exception&) {
        // A FactoryException, or a renderer's tree bytes cut short.
        factory.clearLinker();
    }
    return 0;
}
