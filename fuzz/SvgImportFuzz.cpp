// Any text imported as an SVG file must end in a scene group or in error
// messages: never a crash, a hang, a leak or an unbounded allocation.
#include <cstdint>
#include <string>

#include "compose/Diagnostics.h"
#include "compose/SceneAssets.h"
#include "compose/SvgImport.h"
#include "core/Ref.h"
#include "svg/Group.h"
#include "svg/System.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    tyx::compose::Diagnostics diagnostics;
    // With scene assets, so that text, images and clip paths are read too.
    tyx::compose::SceneAssets assets(diagnostics);
    tyx::core::Ref<tyx::svg::Group> scene =
        tyx::compose::importSvgText(text, "fuzz.svg", "fuzz", diagnostics, {}, &assets);
    if (scene) {
        tyx::core::Ref<tyx::svg::System> system(new tyx::svg::System);
        assets.finish(*system);
    }
    // Every element by id, as a description may ask for one.
    if (scene && size < 4096) tyx::compose::importSvgText(text, "fuzz.svg", "fuzz", diagnostics, "a");
    return 0;
}
