#pragma once

#include <cstdint>
#include <string>

#include "math/Vec.h"
#include "rend/Texture.h"

namespace tyx::svg {
class System;
}

namespace tyx::demo {

// The player's off-screen targets, kept by name in the texture and
// framebuffer managers. By default they are 1280 x 720 whatever the window
// size (the frame is scaled into the output); at native resolution they take
// the pixel size of the frame in the output, and the scene, still drawn on
// its 1280 x 720 surface, is scaled into them.
namespace targets {

// The default size, and the size of the drawing surface.
constexpr int width = 1280;
constexpr int height = 720;

struct TextureRow {
    const char* name;
    rend::PixelFormat format;
    // Multisampled: a colour target is a multisample texture (passes can
    // read its samples without a resolve), depth a multisample render
    // buffer. Else a 2D texture.
    bool multisample;
    bool image; // also registered as a vector-graphics image
};
inline constexpr TextureRow textureRows[] = {
    {"vg_color_multi", rend::pixel_format::RGBA8, true, false},
    {"vg_color", rend::pixel_format::RGBA8, false, true},
    {"vg_depth_stencil", rend::pixel_format::Depth24Stencil8, true, false},
    {"fx_dest", rend::pixel_format::RGBA8, false, true},
    {"fx_temp", rend::pixel_format::RGBA8, false, true},
};

struct FramebufferRow {
    const char* name;
    const char* color;        // colour attachment 0
    const char* depthStencil; // null for none
};
// Without multisampling (one sample) there is no "vg_color_multi": the scene
// draws straight into "vg_color" (see backbufferColor) and needs no resolve.
inline constexpr FramebufferRow framebufferRows[] = {
    {"vg_backbuffer", "vg_color_multi", "vg_depth_stencil"},
    {"vg_resolvebuffer", "vg_color", nullptr},
    {"fx_temp", "fx_temp", nullptr},
    {"fx_dest", "fx_dest", nullptr},
};

// The reduced glow's targets: the blur's result and its half-way texture at
// half the surface's resolution (glowWidth x glowHeight) whatever the size of
// the other targets, filtering linearly (the composition enlarges the glow by
// reading it so). Each has a framebuffer of the same name.
constexpr int glowWidth = width / 2;
constexpr int glowHeight = height / 2;
inline constexpr const char* glowTargets[] = {"fx_glow", "fx_glow_temp"};

// The data textures of the composition pass: file (as the demo names it,
// relative to the working folder) and texture name.
struct DataTexture {
    const char* file;
    const char* name;
    bool repeat; // noise tiles; lookups clamp to their edges
};
inline constexpr DataTexture dataTextures[] = {
    {"data\\color_grad.png", "color_grad", false},
    {"data\\color_lut.png", "color_lut", false},
    {"data\\noise.png", "noise", true},
    {"data\\perlin.png", "perlin", true},
    {"data\\bluenoise256.png", "bluenoise", true},
};

// `path` with "\" taken as "/", under `root` when that is not empty.
std::string dataPath(const std::string& root, const std::string& path);

// The folder whose "data/" holds the data textures for the demo at
// `demoPath`: the demo's own folder when all of them are there, else the
// working folder ("" is returned for it). False when neither has them all,
// with `error` naming the first missing file in both places.
bool findDataRoot(const std::string& demoPath, std::string& root, std::string& error);

// The sample count the driver gives multisample targets for `samples`:
// itself when it can, else the nearest count above it, else below it; 0 (a
// plain render buffer) for 1 or less. Needs a current GL context.
int usableSamples(int samples);

// The largest side of a target the driver makes: the smaller of its largest
// texture and render buffer. Needs a current GL context (0 without one).
int largestSide();

// Refuses targets of more than `pixels` pixels, as a driver refuses those it
// has no memory for (0, the default: no such bound). Lets what follows such
// a refusal be tried on any driver.
void refuseTargetsAbove(int64_t pixels);

// The colour target of "vg_backbuffer" at a usable sample count:
// "vg_color_multi" with multisampling, else "vg_color".
const char* backbufferColor(int usable);

// Makes the render buffers, textures and framebuffers above at `targetWidth`
// x `targetHeight` pixels (the glow targets at their own size) (logging "Framebuffer with %dx MSAA"; the count is
// usableSamples(samples)) and loads the data textures from `dataRoot`. A
// later call at another sample count attaches the colour target that count
// needs (a "vg_color_multi" made earlier is kept).
// Targets already made (an earlier call on this device) are kept, and given
// the new size in place when theirs differs, so that everything holding them
// stays valid. False when any of them cannot be made or loaded, or when the
// size is below 1 or beyond the driver's largest texture or render buffer.
bool makeRenderTargets(int samples, const std::string& dataRoot, int targetWidth = width,
                       int targetHeight = height);
// Reads the data textures again from `dataRoot` into the textures made
// earlier (the same objects, so that effects and images holding them see the
// new pixels). A file that does not decode, or that changes between one row
// and several, leaves its texture as it was, logs the reason and makes the
// call return false; the others are still read.
bool reloadDataTextures(const std::string& dataRoot);
// Target pixels per surface unit along x and y: the size of "vg_color" over
// 1280 x 720; (1, 1) without it.
math::Vec2 frameScale();
// The log line of what made the last makeRenderTargets fail ("" after one
// that succeeded or failed without a line).
const std::string& lastFailure();
// Registers "vg_color", "fx_dest" and "fx_temp" as target images in the
// system; missing or non-2D textures are skipped. False on a full table.
bool registerImages(svg::System& system);

} // namespace targets

} // namespace tyx::demo
