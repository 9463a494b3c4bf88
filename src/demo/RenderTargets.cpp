#include "demo/RenderTargets.h"

#include <algorithm>

#include "core/Log.h"
#include "rend/Framebuffer.h"
#include "rend/RenderBuffer.h"
#include "rend/Texture2D.h"
#include "rend/TextureLoader.h"
#include "svg/System.h"
#include "vg/Image.h"

namespace tyx::demo::targets {

namespace {

rend::TextureState targetState() {
    rend::TextureState state;
    state.magFilter = state.minFilter = rend::TextureFilter::Nearest;
    state.wrapS = state.wrapT = state.wrapR = rend::TextureWrap::ClampToEdge;
    return state;
}

// Sampling parameters go to the bound texture.
void applyState(rend::Texture& texture, const rend::TextureState& state) {
    texture.bind();
    texture.setTextureState(state);
    texture.unbind();
}

bool makeTextures(int samples, rend::TextureManager& manager) {
    for (const TextureRow& row : textureRows) {
        if (manager.find(row.name)) continue; // made by an earlier initiate on this device
        core::Ref<rend::Texture> texture;
        if (row.multisample || rend::isDepthFormat(row.format)) {
            texture = rend::MultiSampleRenderBuffer::create(samples, row.format, width, height);
        } else {
            texture = rend::Texture2D::create(width, height, row.format);
            if (texture) applyState(*texture, targetState());
        }
        if (!texture) {
            core::Log::instance().print("DEMO: cannot make render target \"%s\"", row.name);
            return false;
        }
        texture->setName(row.name);
        if (!manager.insert(texture.get())) return false;
    }
    return true;
}

bool makeFramebuffers(rend::TextureManager& textures, rend::FramebufferManager& manager) {
    for (const FramebufferRow& row : framebufferRows) {
        if (manager.find(row.name)) continue;
        core::Ref<rend::Framebuffer> framebuffer(new rend::Framebuffer(row.name));
        framebuffer->setAttachment(rend::AttachmentPoint::Color0, textures.find(row.color));
        if (row.depthStencil)
            framebuffer->setAttachment(rend::AttachmentPoint::DepthStencil, textures.find(row.depthStencil));
        if (!framebuffer->initiate() || !manager.insert(framebuffer.get())) {
            core::Log::instance().print("DEMO: cannot make framebuffer \"%s\"", row.name);
            return false;
        }
    }
    return true;
}

bool loadDataTextures(const std::string& root, rend::TextureManager& manager) {
    rend::PNGLoader loader;
    for (const DataTexture& data : dataTextures) {
        if (manager.find(data.name)) continue;
        const std::string path = dataPath(root, data.file);
        core::Ref<rend::Texture> texture = loader.texture2DFromFile(path);
        if (!texture) {
            core::Log::instance().print("DEMO: cannot load \"%s\"", path.c_str());
            return false;
        }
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

} // namespace

std::string dataPath(const std::string& root, const std::string& path) {
    std::string p = rend::normalizePath(path);
    if (root.empty()) return p;
    return root.back() == '/' ? root + p : root + "/" + p;
}

bool makeRenderTargets(int samples, const std::string& dataRoot) {
    core::Log::instance().print("Framebuffer with %dx MSAA", samples);
    rend::TextureManager* textures = rend::TextureManager::instance();
    rend::FramebufferManager* framebuffers = rend::FramebufferManager::instance();
    if (!textures || !framebuffers) return false;
    return makeTextures(samples, *textures) && makeFramebuffers(*textures, *framebuffers) &&
           loadDataTextures(dataRoot, *textures);
}

bool registerImages(svg::System& system) {
    rend::TextureManager* textures = rend::TextureManager::instance();
    if (!textures) return true;
    for (const TextureRow& row : textureRows) {
        if (!row.image) continue;
        auto* texture = dynamic_cast<rend::Texture2D*>(textures->find(row.name));
        if (!texture) continue;
        core::Ref<vg::Image> image = vg::Image::createTarget(core::Ref<core::Object>(texture),
                                                             int32_t(texture->width()), int32_t(texture->height()));
        if (!system.registerImage(row.name, image)) return false;
    }
    return true;
}

} // namespace tyx::demo::targets
