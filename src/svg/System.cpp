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

// One entry of a section: the name, then the object record (an object of
// another class than the section's fails the read).
template <class Ar, class Name, class Object> bool entry(Ar& ar, Name& name, Object& object) {
    return ar(name) && ar.object(object);
}

// A named section: the header, the entry count, then the entries. Reading
// hands each entry to `add` (the table was emptied by reset); writing
// writes the entries of `table` that `keep` accepts, in slot order.
template <class T, class Ar, class Table, class Keep, class Add>
bool section(Ar& ar, const io::ChunkHeader& header, Table& table, Keep&& keep, Add&& add) {
    uint64_t count = 0;
    if constexpr (!Ar::reading)
        table.forEach([&](const std::string&, const core::Ref<T>& object) { count += keep(*object) ? 1 : 0; });
    if (!ar.header(header) || !ar(count)) return false;
    if constexpr (Ar::reading) {
        for (uint64_t i = 0; i < count; ++i) {
            std::string name;
            core::Ref<T> object;
            if (!entry(ar, name, object)) return false;
            add(name, std::move(object));
        }
        return true;
    } else {
        bool ok = true;
        table.forEach([&](const std::string& name, const core::Ref<T>& object) {
            if (ok && keep(*object)) ok = entry(ar, name, object);
        });
        return ok;
    }
}

// Target images are made by the player at run time and never stored.
bool storedImage(const vg::Image& image) { return image.imageFormat() != vg::Image::Target; }
bool always(const core::Object&) { return true; }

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
    if (images_.insert(core::hashName(name), name, std::move(image))) return true;
    core::Log::instance().print("SVG: the image table is full; image \"%s\" not registered", name.c_str());
    return false;
}

bool System::registerFont(const std::string& name, core::Ref<vg::Font> font) {
    if (fonts_.insert(core::hashName(name), name, std::move(font))) return true;
    core::Log::instance().print("SVG: the font table is full; font \"%s\" not registered", name.c_str());
    return false;
}

Renderer* System::findRenderer(const std::string& name) const { return find(renderers_, name); }
vg::Image* System::findImage(const std::string& name) const { return find(images_, name); }
vg::Font* System::findFont(const std::string& name) const { return find(fonts_, name); }

// "SYST", then the images ("IMGS"), the fonts ("FNTS") and the renderers
// ("RNDS") as named sections. Reading registers each entry as it comes; an
// entry that finds its window full is dropped, with a log line.
template <class Self, class Ar> bool System::describe(Self& self, Ar& ar) {
    if constexpr (Ar::reading) self.reset();
    auto addImage = [&](const std::string& name, core::Ref<vg::Image> image) {
        if constexpr (Ar::reading) self.registerImage(name, std::move(image));
    };
    auto addFont = [&](const std::string& name, core::Ref<vg::Font> font) {
        if constexpr (Ar::reading) self.registerFont(name, std::move(font));
    };
    auto addRenderer = [&](const std::string& name, core::Ref<Renderer> renderer) {
        if constexpr (Ar::reading) self.registerRenderer(name, std::move(renderer));
    };
    return ar.header(systemHeader) && section<vg::Image>(ar, imagesHeader, self.images_, storedImage, addImage) &&
           section<vg::Font>(ar, fontsHeader, self.fonts_, always, addFont) &&
           section<Renderer>(ar, renderersHeader, self.renderers_, always, addRenderer) && ar.ok();
}

bool System::readFromStream(std::istream& in) {
    core::ObjectReader ar(in);
    return describe(*this, ar);
}

bool System::writeToStream(std::ostream& out) const {
    core::ObjectWriter ar(out);
    return describe(*this, ar);
}

} // namespace tyx::svg
