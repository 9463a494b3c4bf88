// tyxplay: plays one demo file (tyxplay --help tells how).
#include <SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/Entry.h"
#include "app/GLProbe.h"
#include "app/PlayerOptions.h"
#include "core/Factory.h"

namespace {

// --gl-info: what the display's driver gives without asking for a version;
// scripts/play.sh reads it to tell Mesa's software renderer.
int printDriver() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "tyxplay: cannot open the display: %s\n", SDL_GetError());
        return 1;
    }
    tyx::app::GLDriverInfo info;
    const bool ok = tyx::app::probeDriver(info);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (!ok) {
        std::fprintf(stderr, "tyxplay: no OpenGL context on this display\n");
        return 1;
    }
    std::printf("vendor: %s\nrenderer: %s\nversion: %s\n", info.vendor.c_str(), info.renderer.c_str(),
                info.version.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    tyx::app::PlayerOptions options;
    std::string error;
    if (!options.parse(args, error)) {
        std::fprintf(stderr, "tyxplay: %s\n%s\n", error.c_str(), tyx::app::playerUsage);
        return 2;
    }
    if (options.help) {
        std::fputs(tyx::app::playerHelp, stdout);
        return 0;
    }
    if (options.classes) {
        for (const auto& name : tyx::core::Factory::instance().registeredClasses()) std::printf("%s\n", name.c_str());
        return 0;
    }
    if (options.glInfo) return printDriver();
    return tyx::app::runPlayer(options);
}
