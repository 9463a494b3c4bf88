/*
 * Makes and resizes the demo's GL render targets from the tables textureRows, framebufferRows,
 * glowTargets and dataTextures. makeRenderTargets picks a sample count the driver accepts, checks
 * the size, then makes the textures, the framebuffers that attach them by name, the fixed-size
 * glow targets and the PNG data textures, in that order, stopping at the first failure. Targets
 * already in the texture and framebuffer managers are found by name and resized in place, so
 * repeated set-ups keep the same objects. Every failure passes through fail, which logs it and
 * keeps the line that lastFailure returns. The file also locates the data folder, reloads data
 * textures, and registers image targets with the vector-graphics system.
 */
#include "demo/RenderTargets.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/Log.h"
#include "rend/DeviceError.h"
#include "rend/Framebuffer.h"
#include "rend/RenderBuffer.h"
#include "rend/Texture1D.h"
#include "rend/Texture2D.h"
#include "rend/Texture2DMultisample.h"
#include "rend/TextureLoader.h"
#include "svg/System.h"
#include "vg/Image.h"

namespace tyx::demo::targets {

namespace {

// A function-local static shared by fail and lastFailure. makeRenderTargets clears it, and each
// later failure overwrites it, so the last one is kept.
std::string& failureText() {
    static std::string text;
    return text;
}

// Logs `line` and keeps it as the reason makeRenderTargets failed.
void fail(const std::string& line) {
    core::Log::instance().write(line);
    failureText() = line;
}

// Nearest at 1280 x 720, where the effects read texel by texel. Targets of
// other sizes filter linearly: the effects step by surface pixels there,
// which fall between texels.
rend::TextureState targetState(int w, int h) {
    rend::TextureState state;
    // True when the size differs from width x height, which selects Linear; only the exact surface
    // size gets Nearest.
    const bool native = w != width || h != height;
    state.magFilter = state.minFilter = native ? rend::TextureFilter::Linear : rend::TextureFilter::Nearest;
    state.wrapS = state.wrapT = state.wrapR = rend::TextureWrap::ClampToEdge;
    return state;
}

// Sampling parameters go to the bound texture.
void applyState(rend::Texture& texture, const rend::TextureState& state) {
    texture.bind();
    texture.setTextureState(state);
    texture.unbind();
}

// The line for a target that could not be made at w x h: the driver's own
// error when it refused the storage (no memory, above all), so that the log
// says why the player draws at another size.
std::string targetFailure(const char* name, const rend::Texture* texture, int w, int h) {
    // snprintf truncates a line longer than the buffer rather than overflowing it. With no
    // texture, the error reads as none and the generic line is used.
    char line[200];
    const GLenum error = texture ? texture->allocationError() : GLenum(GL_NO_ERROR);
    if (error == GL_OUT_OF_MEMORY)
        std::snprintf(line, sizeof line, "DEMO: the driver has no memory for render target \"%s\" at %dx%d (%s)", name,
                      w, h, rend::glErrorName(error));
    else if (error != GL_NO_ERROR)
        std::snprintf(line, sizeof line, "DEMO: the driver refused render target \"%s\" at %dx%d (%s)", name, w, h,
                      rend::glErrorName(error));
    else
        std::snprintf(line, sizeof line, "DEMO: cannot make render target \"%s\" at %dx%d", name, w, h);
    return line;
}

std::string framebufferFailure(const rend::Framebuffer& framebuffer) {
    if (framebuffer.outOfMemory())
        return "DEMO: the driver has no memory for framebuffer \"" + framebuffer.name() + "\" (GL_OUT_OF_MEMORY)";
    return "DEMO: cannot make framebuffer \"" + framebuffer.name() + "\" (" +
           rend::framebufferStatusName(framebuffer.status()) + ")";
}

// Zero for any other kind of texture. Such a texture never matches a requested size, and
// resizeTexture refuses it.
int64_t sizeOf(const rend::Texture& texture, bool wantHeight) {
    if (const auto* t = dynamic_cast<const rend::Texture2D*>(&texture)) return wantHeight ? t->height() : t->width();
    if (const auto* b = dynamic_cast<const rend::MultiSampleRenderBuffer*>(&texture))
        return wantHeight ? b->height() : b->width();
    if (const auto* m = dynamic_cast<const rend::Texture2DMultisample*>(&texture))
        return wantHeight ? m->height() : m->width();
    return 0;
}

// Gives a target of an earlier set-up the new size (and a render buffer the
// new sample count), keeping its GL name and its place in the manager, the
// framebuffers and the images.
bool resizeTexture(rend::Texture& texture, int samples, int w, int h) {
    const auto* buffer = dynamic_cast<const rend::MultiSampleRenderBuffer*>(&texture);
    const auto* multi = dynamic_cast<const rend::Texture2DMultisample*>(&texture);
    // Plain textures carry no sample count, so for them only the size decides.
    const bool sameSamples = (!buffer || buffer->samples() == samples) && (!multi || multi->samples() == samples);
    if (sizeOf(texture, false) == w && sizeOf(texture, true) == h && sameSamples) return true;
    if (auto* t = dynamic_cast<rend::Texture2D*>(&texture)) {
        if (!t->initiate(w, h, t->format())) return false;
        // The filter is applied again because it depends on the size: 1280 x 720 gives Nearest,
        // any other size Linear.
        applyState(*t, targetState(w, h));
        return true;
    }
    if (auto* b = dynamic_cast<rend::MultiSampleRenderBuffer*>(&texture))
        return b->initiate(samples, b->format(), w, h);
    // One sample has no multisample colour target: the one made earlier
    // stays as it was, unattached.
    if (auto* m = dynamic_cast<rend::Texture2DMultisample*>(&texture))
        return samples == 0 || m->initiate(samples, m->format(), w, h);
    // A texture of none of the three kinds cannot be resized.
    return false;
}

bool makeTextures(int samples, int w, int h, rend::TextureManager& manager) {
    for (const TextureRow& row : textureRows) {
        // Multisample colour rows serve no purpose without multisampling and are not made. Depth
        // rows are still made, as single-sample render buffers.
        const bool unused = row.multisample && !rend::isDepthFormat(row.format) && samples == 0;
        // An existing target is resized even when unused, so a switch to zero samples goes through
        // resizeTexture, which leaves it alone.
        if (rend::Texture* found = manager.find(row.name)) {
            // Made by an earlier initiate on this device.
            if (resizeTexture(*found, samples, w, h)) continue;
            fail(targetFailure(row.name, found, w, h));
            return false;
        }
        if (unused) continue;
        // Made before initiating, so that a refusal's reason can be read.
        core::Ref<rend::Texture> texture;
        bool made = false;
        // Three kinds: multisample colour becomes a multisample texture, while any depth row or
        // other multisample row becomes a render buffer taking the sample count, possibly 0.
        // Everything else becomes a plain 2D texture.
        if (row.multisample && !rend::isDepthFormat(row.format)) {
            auto* multi = new rend::Texture2DMultisample;
            texture = multi;
            made = multi->initiate(samples, row.format, w, h);
        } else if (row.multisample || rend::isDepthFormat(row.format)) {
            auto* buffer = new rend::MultiSampleRenderBuffer;
            texture = buffer;
            made = buffer->initiate(samples, row.format, w, h);
        } else {
            auto* plane = new rend::Texture2D;
            texture = plane;
            made = plane->initiate(w, h, row.format);
            // The sampling state is set only once storage exists.
            if (made) applyState(*texture, targetState(w, h));
        }
        if (!made) {
            fail(targetFailure(row.name, texture.get(), w, h));
            return false;
        }
        texture->setName(row.name);
        if (!manager.insert(texture.get())) return false;
    }
    return true;
}

bool makeFramebuffers(int samples, rend::TextureManager& textures, rend::FramebufferManager& manager) {
    for (const FramebufferRow& row : framebufferRows) {
        // The "vg_color_multi" row attaches whichever back-buffer colour suits the sample count:
        // "vg_color_multi" above 0 samples, "vg_color" at 0.
        const char* colorName = std::string_view(row.color) == "vg_color_multi" ? backbufferColor(samples) : row.color;
        rend::Texture* color = textures.find(colorName);
        if (rend::Framebuffer* found = manager.find(row.name)) {
            // Its attachments may have been given a new size (it takes
            // theirs), or the sample count another colour target.
            const bool sameColor = found->attachment(rend::AttachmentPoint::Color0).texture.get() == color;
            const bool sameSize =
                color && found->width() == sizeOf(*color, false) && found->height() == sizeOf(*color, true);
            // A framebuffer whose colour is not found is left as it is.
            if (!color || (sameSize && sameColor)) continue;
            // The colour target changes when the sample count moves between 0 and above 0.
            if (!sameColor) found->setAttachment(rend::AttachmentPoint::Color0, color);
            // Initiating again makes the framebuffer take its attachments' current size.
            if (found->initiate()) continue;
            fail(framebufferFailure(*found));
            return false;
        }
        core::Ref<rend::Framebuffer> framebuffer(new rend::Framebuffer(row.name));
        framebuffer->setAttachment(rend::AttachmentPoint::Color0, color);
        if (row.depthStencil)
            framebuffer->setAttachment(rend::AttachmentPoint::DepthStencil, textures.find(row.depthStencil));
        if (!framebuffer->initiate()) {
            fail(framebufferFailure(*framebuffer));
            return false;
        }
        if (!manager.insert(framebuffer.get())) {
            fail(std::string("DEMO: cannot make framebuffer \"") + row.name + "\"");
            return false;
        }
    }
    return true;
}

// The glow targets keep their size whatever the others' size, so that an
// earlier set-up's are kept as they are.
bool makeGlowTargets(rend::TextureManager& textures, rend::FramebufferManager& framebuffers) {
    // Glow targets always filter linearly and clamp, whatever the size of the other targets.
    rend::TextureState state;
    state.magFilter = state.minFilter = rend::TextureFilter::Linear;
    state.wrapS = state.wrapT = state.wrapR = rend::TextureWrap::ClampToEdge;
    for (const char* name : glowTargets) {
        rend::Texture* texture = textures.find(name);
        if (!texture) {
            core::Ref<rend::Texture2D> made(new rend::Texture2D);
            if (!made->initiate(glowWidth, glowHeight, rend::pixel_format::RGBA8)) {
                fail(targetFailure(name, made.get(), glowWidth, glowHeight));
                return false;
            }
            applyState(*made, state);
            made->setName(name);
            if (!textures.insert(made.get())) return false;
            texture = made.get();
        }
        // A framebuffer made earlier already attaches this texture.
        if (framebuffers.find(name)) continue;
        core::Ref<rend::Framebuffer> framebuffer(new rend::Framebuffer(name));
        framebuffer->setAttachment(rend::AttachmentPoint::Color0, texture);
        if (!framebuffer->initiate()) {
            fail(framebufferFailure(*framebuffer));
            return false;
        }
        if (!framebuffers.insert(framebuffer.get())) {
            fail(std::string("DEMO: cannot make framebuffer \"") + name + "\"");
            return false;
        }
    }
    return true;
}

bool loadDataTextures(const std::string& root, rend::TextureManager& manager) {
    rend::PNGLoader loader;
    for (const DataTexture& data : dataTextures) {
        // Data textures loaded earlier are kept; reloadDataTextures refreshes their pixels.
        if (manager.find(data.name)) continue;
        const std::string path = dataPath(root, data.file);
        core::Ref<rend::Texture> texture = loader.texture2DFromFile(path);
        if (!texture) {
            fail("DEMO: cannot load \"" + path + "\"");
            return false;
        }
        // Starts from the loader's state and overrides only the filters and the wrap.
        rend::TextureState state = texture->state();
        state.magFilter = state.minFilter = rend::TextureFilter::Linear;
        const rend::TextureWrap wrap = data.repeat ? rend::TextureWrap::Repeat : rend::TextureWrap::ClampToEdge;
        state.wrapS = state.wrapT = state.wrapR = wrap;
        applyState(*texture, state);
        texture->setName(data.name);
        if (!manager.insert(texture.get())) return false;
    }
    return true;
}

// Gives a texture just made for the image its pixels; false when the driver
// refuses them.
template <typename T> bool upload(T& texture, const rend::DecodedImage& image) {
    texture.bind();
    const bool uploaded = texture.uploadData(image.pixels.data());
    texture.unbind();
    return uploaded;
}

// `texture` given the decoded image's size, format and pixels; false when
// the image needs a texture of the other kind (one row against several) or
// the driver refuses the storage.
bool refill(rend::Texture& texture, const rend::DecodedImage& image) {
    // A single-row image needs a 1D texture, any taller image a 2D one. The cast fails when the
    // stored texture is of the other kind. The && order uploads only after storage succeeds.
    if (image.height < 2) {
        auto* line = dynamic_cast<rend::Texture1D*>(&texture);
        return line && line->initiate(image.width, image.format) && upload(*line, image);
    }
    auto* plane = dynamic_cast<rend::Texture2D*>(&texture);
    return plane && plane->initiate(image.width, image.height, image.format) && upload(*plane, image);
}

} // namespace

bool reloadDataTextures(const std::string& dataRoot) {
    rend::TextureManager* manager = rend::TextureManager::instance();
    if (!manager) return false;
    bool ok = true;
    rend::PNGLoader loader;
    for (const DataTexture& data : dataTextures) {
        rend::Texture* texture = manager->find(data.name);
        // Only textures already made are refilled; the others wait for makeRenderTargets.
        if (!texture) continue;
        const std::string path = dataPath(dataRoot, data.file);
        rend::DecodedImage image;
        if (!loader.decodeFromFile(path, image)) {
            fail("DEMO: cannot load \"" + path + "\"");
            // The loop goes on after a failure, so every texture gets its turn; the result is
            // false if any failed, and lastFailure keeps the last reason.
            ok = false;
        } else if (!refill(*texture, image)) {
            fail("DEMO: \"" + path + "\" changed between one row and several; it is used from the next start");
            ok = false;
        }
    }
    return ok;
}

std::string dataPath(const std::string& root, const std::string& path) {
    std::string p = rend::normalizePath(path);
    // An empty root leaves the path relative to the working folder. Root "data" or "data/" with
    // file "a.png" both give "data/a.png".
    if (root.empty()) return p;
    return root.back() == '/' ? root + p : root + "/" + p;
}

namespace {

// The first data texture missing under `root`, or "".
std::string firstMissing(const std::string& root) {
    for (const DataTexture& data : dataTextures) {
        const std::string path = dataPath(root, data.file);
        std::error_code error;
        // The error_code overload does not throw; a path it cannot check counts as missing.
        if (!std::filesystem::is_regular_file(path, error)) return path;
    }
    return {};
}

std::string absolute(const std::string& path) {
    std::error_code error;
    // An empty path means the working folder. On error the path comes back unchanged, so the
    // message still shows something.
    const std::filesystem::path full = std::filesystem::absolute(path.empty() ? "." : path, error);
    return error ? path : full.lexically_normal().string();
}

} // namespace

bool findDataRoot(const std::string& demoPath, std::string& root, std::string& error) {
    // A bare file name has an empty parent, and the beside check then looks in the working folder.
    const std::string beside = std::filesystem::path(demoPath).parent_path().string();
    const std::string missingBeside = firstMissing(beside);
    if (missingBeside.empty()) {
        root = beside;
        return true;
    }
    const std::string missingHere = firstMissing("");
    if (missingHere.empty()) {
        // An empty root makes dataPath give paths relative to the working folder.
        root.clear();
        return true;
    }
    // When both places are the same folder, the message names it once instead of twice.
    const bool samePlace = absolute(beside) == absolute("");
    error = "the data textures are missing: no \"" + absolute(missingBeside) + "\"" +
            (samePlace ? std::string(" (the demo's folder is the working folder)")
                       : " beside the demo, nor \"" + absolute(missingHere) + "\" in the working folder") +
            " (tyx-gen data DIR makes them)";
    return false;
}

const char* backbufferColor(int usable) { return usable > 0 ? "vg_color_multi" : "vg_color"; }

int usableSamples(int samples) {
    // One sample is no multisampling: a plain render buffer.
    if (samples <= 1) return 0;
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    std::vector<int> candidates;
    // The candidates are the request, doubling up to 32, then halving down to 2, then 0. A request
    // of 6 gives 6, 12, 24, 3, 0; a request of 4 gives 4, 8, 16, 32, 2, 0. Higher counts are tried
    // before lower ones.
    for (int c = samples; c <= 32; c *= 2)
        candidates.push_back(c);
    for (int c = samples / 2; c >= 2; c /= 2)
        candidates.push_back(c);
    candidates.push_back(0);
    // Each count is tested by making a 4 x 4 colour texture (skipped at 0) and a depth-stencil
    // render buffer. The first count within GL_MAX_SAMPLES for which both succeed is used. The
    // test objects are released when their Ref goes out of scope.
    for (int c : candidates)
        if (c <= maxSamples && (c == 0 || core::Ref<rend::Texture2DMultisample>(rend::Texture2DMultisample::create(
                                                  c, rend::pixel_format::RGBA8, 4, 4))) &&
            core::Ref<rend::MultiSampleRenderBuffer>(
                rend::MultiSampleRenderBuffer::create(c, rend::pixel_format::Depth24Stencil8, 4, 4)))
            return c;
    return 0;
}

int largestSide() {
    GLint textureMax = 0, bufferMax = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureMax);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &bufferMax);
    // Targets need both kinds of storage, so the smaller limit applies. A negative or missing
    // value becomes 0, and sizeFits then refuses every size.
    return std::max(0, std::min(int(textureMax), int(bufferMax)));
}

namespace {

// A pixel-count limit set by refuseTargetsAbove; 0 means no limit.
int64_t& refusedAbove() {
    static int64_t pixels = 0;
    return pixels;
}

// Whether the driver can make targets of w x h.
bool sizeFits(int w, int h) {
    const int most = largestSide();
    char line[128];
    if (w < 1 || h < 1 || w > most || h > most) {
        std::snprintf(line, sizeof line, "DEMO: render targets of %dx%d are beyond this driver (1 to %d a side)", w, h,
                      most);
        fail(line);
        return false;
    }
    // Strictly greater: with a limit of 2073600, 1920 x 1080 passes and 2560 x 1440 (3686400
    // pixels) is refused. The product is taken in 64 bits.
    if (refusedAbove() > 0 && int64_t(w) * h > refusedAbove()) {
        std::snprintf(line, sizeof line, "DEMO: no memory for render targets of %dx%d", w, h);
        fail(line);
        return false;
    }
    return true;
}

} // namespace

bool makeRenderTargets(int samples, const std::string& dataRoot, int targetWidth, int targetHeight) {
    failureText().clear();
    core::Log::instance().print("Framebuffer with %dx MSAA", samples);
    const int usable = usableSamples(samples);
    // Requests of 0 or 1 that map to 0 are not a downgrade. A request of 8 on a driver allowing 4
    // tries 8, 16 and 32, then settles on 4 and logs it.
    if (usable != samples && !(samples <= 1 && usable == 0))
        core::Log::instance().print("DEMO: the driver has no %dx MSAA; %dx is used", samples, usable);
    samples = usable;
    rend::TextureManager* textures = rend::TextureManager::instance();
    rend::FramebufferManager* framebuffers = rend::FramebufferManager::instance();
    // Missing managers fail without a failure line.
    if (!textures || !framebuffers || !sizeFits(targetWidth, targetHeight)) return false;
    // Textures come first because framebuffers look up their attachments by name; the && chain
    // stops at the first step that fails.
    return makeTextures(samples, targetWidth, targetHeight, *textures) &&
           makeFramebuffers(samples, *textures, *framebuffers) && makeGlowTargets(*textures, *framebuffers) &&
           loadDataTextures(dataRoot, *textures);
}

const std::string& lastFailure() { return failureText(); }

// Zero or negative removes the limit.
void refuseTargetsAbove(int64_t pixels) { refusedAbove() = pixels > 0 ? pixels : 0; }

math::Vec2 frameScale() {
    rend::TextureManager* textures = rend::TextureManager::instance();
    const auto* color = textures ? dynamic_cast<const rend::Texture2D*>(textures->find("vg_color")) : nullptr;
    if (!color) return {1, 1};
    // The ratio of the colour target to the surface. A 1920 x 1080 target gives 1.5, 1.5, and {1,
    // 1} is returned when there is no plain "vg_color".
    return {float(color->width()) / float(width), float(color->height()) / float(height)};
}

bool registerImages(svg::System& system) {
    rend::TextureManager* textures = rend::TextureManager::instance();
    // Without a texture manager there is nothing to register, which is not a failure.
    if (!textures) return true;
    for (const TextureRow& row : textureRows) {
        if (!row.image) continue;
        // Multisample targets and render buffers fail this cast and are skipped.
        auto* texture = dynamic_cast<rend::Texture2D*>(textures->find(row.name));
        if (!texture) continue;
        // The image keeps the surface's size whatever the target's pixels, so
        // that a scene drawing it places it alike at every resolution.
        core::Ref<vg::Image> image = vg::Image::createTarget(core::Ref<core::Object>(texture), width, height);
        if (!system.registerImage(row.name, image)) return false;
    }
    return true;
}

} // namespace tyx::demo::targets
