#include "svg/System.h"

#include <istream>
#include <ostream>

#include "core/Factory.h"
#include "core/Log.h"
#include "core/ObjectArchive.h"
#include "svg/Renderer.h"
#include "vg/Font.h"
#include "vg/Image.h"

namespace tyx::svg {

class SystemCreator final : public core::CreatorFor<System> {};
static SystemCreator systemCreator;

namespace {

constexpr io::ChunkHeader systemHeader("SYST", 1, 1);
constexpr io::ChunkHeader imagesHeader("IMGS", 1, 1);
constexpr io::ChunkHeader fontsHeader("FNTS", 1, 1);
constexpr io::ChunkHeader renderersHeader("RNDS", 1, 1);

template <class T> T* find(const core::NameTable<core::Ref<T>>& table, const std::string& name) {
    const core::Ref<T>* found = table.find(core::hashName(name));
    return found ? found->get() : nullptr;
}

// A named section: the header, the count, then (name, object) pairs. An
// entry of another class than T fails the read.
template <class T, class Add> bool readSection(core::ObjectReader& ar, const io::ChunkHeader& header, Add&& add) {
    uint64_t count = 0;
    if (!ar.header(header) || !ar(count)) return false;
    for (uint64_t i = 0; i < count; ++i) {
        std::string name;
        core::Ref<T> object;
        if (!ar(name) || !ar.object(object)) return false;
        add(name, std::move(object));
    }
    return true;
}

template <class T, class Keep>
bool writeSection(core::ObjectWriter& ar, const io::ChunkHeader& header, const core::NameTable<core::Ref<T>>& table,
                  Keep&& keep) {
    uint64_t count = 0;
    table.forEach([&](const std::string&, const core::Ref<T>& object) { count += keep(*object) ? 1 : 0; });
    if (!ar.header(header) || !ar(count)) return false;
    bool ok = true;
    table.forEach([&](const std::string& name, const core::Ref<T>& object) {
        if (ok && keep(*object)) ok = ar(name) && ar.object(object);
    });
    return ok;
}

} // namespace

System::System() { reset(); }

System::~System() { releaseRenderers(); }

void System::releaseRenderers() {
    renderers_.forEach([](const std::string&, core::Ref<Renderer>& renderer) {
        if (renderer) renderer->releaseTree();
    });
}

bool System::reset() {
    releaseRenderers();
    renderers_.resize(rendererCapacity);
    images_.resize(imageCapacity);
    fonts_.resize(fontCapacity);
    return true;
}

bool System::registerRenderer(const std::string& name, core::Ref<Renderer> renderer) {
    auto& log = core::Log::instance();
    if (findRenderer(name)) {
        log.print("SVG \"%s\" already registered", name.c_str());
        return true;
    }
    if (!renderer) return false;
    Renderer* raw = renderer.get();
    if (!renderers_.insert(core::hashName(name), name, std::move(renderer))) return false;
    raw->setName(name);
    log.print("SVG registered \"%s\"", name.c_str());
    return true;
}

bool System::registerImage(const std::string& name, core::Ref<vg::Image> image) {
    return images_.insert(core::hashName(name), name, std::move(image)) != nullptr;
}

bool System::registerFont(const std::string& name, core::Ref<vg::Font> font) {
    return fonts_.insert(core::hashName(name), name, std::move(font)) != nullptr;
}

Renderer* System::findRenderer(const std::string& name) const { return find(renderers_, name); }
vg::Image* System::findImage(const std::string& name) const { return find(images_, name); }
vg::Font* System::findFont(const std::string& name) const { return find(fonts_, name); }

bool System::readFromStream(std::istream& in) {
    core::ObjectReader ar(in);
    reset();
    if (!ar.header(systemHeader)) return false;
    // A full window drops the entry silently.
    if (!readSection<vg::Image>(ar, imagesHeader, [&](const std::string& name, core::Ref<vg::Image> image) {
            registerImage(name, std::move(image));
        }))
        return false;
    if (!readSection<vg::Font>(ar, fontsHeader, [&](const std::string& name, core::Ref<vg::Font> font) {
            registerFont(name, std::move(font));
        }))
        return false;
    if (!readSection<Renderer>(ar, renderersHeader, [&](const std::string& name, core::Ref<Renderer> renderer) {
            registerRenderer(name, std::move(renderer));
        }))
        return false;
    return ar.ok();
}

bool System::writeToStream(std::ostream& out) const {
    core::ObjectWriter ar(out);
    auto always = [](const auto&) { return true; };
    return ar.header(systemHeader) &&
           writeSection(ar, imagesHeader, images_,
                        [](const vg::Image& image) { return image.imageFormat() != vg::Image::Target; }) &&
           writeSection(ar, fontsHeader, fonts_, always) && writeSection(ar, renderersHeader, renderers_, always);
}

} // namespace tyx::svg
