#pragma once

#include <iosfwd>
#include <string>

#include "core/NameTable.h"
#include "core/Object.h"
#include "core/Ref.h"

namespace tyx::vg {
class Font;
class Image;
} // namespace tyx::vg

namespace tyx::svg {

class Renderer;

// The registry of what the scenes share, by name: images, fonts and the
// scenes (renderers) themselves.
//
// Stream: "SYST" v1.1, layout in System::describe. Images that wrap a render
// target are not written.
class System : public core::Object {
public:
    static constexpr size_t rendererCapacity = 128;
    static constexpr size_t imageCapacity = 512;
    static constexpr size_t fontCapacity = 128;

    System();
    ~System() override;

    // Releases everything and empties the three tables.
    bool reset();
    // Registers `renderer` under `name` and gives it that name. A name taken
    // already keeps its renderer (logged, still true); a full probe window
    // returns false.
    bool registerRenderer(const std::string& name, core::Ref<Renderer> renderer);
    bool registerImage(const std::string& name, core::Ref<vg::Image> image);
    bool registerFont(const std::string& name, core::Ref<vg::Font> font);

    Renderer* findRenderer(const std::string& name) const;
    vg::Image* findImage(const std::string& name) const;
    vg::Font* findFont(const std::string& name) const;

    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    template <class Self, class Ar> static bool describe(Self& self, Ar& ar);

    const core::NameTable<core::Ref<Renderer>>& renderers() const { return renderers_; }
    const core::NameTable<core::Ref<vg::Image>>& images() const { return images_; }
    const core::NameTable<core::Ref<vg::Font>>& fonts() const { return fonts_; }

private:
    void releaseRenderers();

    core::NameTable<core::Ref<Renderer>> renderers_;
    core::NameTable<core::Ref<vg::Image>> images_;
    core::NameTable<core::Ref<vg::Font>> fonts_;
};

} // namespace tyx::svg
