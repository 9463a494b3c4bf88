/*
 * Describes texture formats and kinds through tables indexed by their enumerations, and manages GL
 * textures and render buffers. pixelFormatInfo and the toGL overloads map values to GL, with
 * out-of-range values falling back to a default row or to the first entry. Texture binds, sets
 * parameters and deletes according to whether its kind is a render buffer. setTextureState writes
 * only what the kind and format allow and records what it wrote. TextureManager is a process-wide
 * registry, replaced through install, that stores textures by the hash of their name.
 */
#include "rend/Texture.h"

#include "rend/DeviceError.h"

namespace tyx::rend {

namespace {

constexpr const char* sourceName = "rend\\Texture";

// Rows follow the PixelFormat order. Rows 0 to 9 are one-channel, 10 to 19 two-channel, 20 to 24
// three-channel, 25 to 34 four-channel, 35 to 40 depth or depth-stencil, 41 to 43 compressed with
// no upload format, and the last row is empty.
constexpr PixelFormatInfo formats[] = {
    {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, 8},
    {GL_R16, GL_RED, GL_UNSIGNED_SHORT, 1, 16},
    {GL_R16F, GL_RED, GL_HALF_FLOAT, 1, 16},
    {GL_R32F, GL_RED, GL_FLOAT, 1, 32},
    {GL_R8I, GL_RED_INTEGER, GL_BYTE, 1, 8},
    {GL_R16I, GL_RED_INTEGER, GL_SHORT, 1, 16},
    {GL_R32I, GL_RED_INTEGER, GL_INT, 1, 32},
    {GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE, 1, 8},
    {GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT, 1, 16},
    {GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, 1, 32},
    {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, 16},
    {GL_RG16, GL_RG, GL_UNSIGNED_SHORT, 2, 32},
    {GL_RG16F, GL_RG, GL_HALF_FLOAT, 2, 32},
    {GL_RG32F, GL_RG, GL_FLOAT, 2, 64},
    {GL_RG8I, GL_RG_INTEGER, GL_BYTE, 2, 16},
    {GL_RG16I, GL_RG_INTEGER, GL_SHORT, 2, 32},
    {GL_RG32I, GL_RG_INTEGER, GL_INT, 2, 64},
    {GL_RG8UI, GL_RG_INTEGER, GL_UNSIGNED_BYTE, 2, 16},
    {GL_RG16UI, GL_RG_INTEGER, GL_UNSIGNED_SHORT, 2, 32},
    {GL_RG32UI, GL_RG_INTEGER, GL_UNSIGNED_INT, 2, 64},
    {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 3, 24},
    {GL_RGB16F, GL_RGB, GL_HALF_FLOAT, 3, 48},
    {GL_RGB32F, GL_RGB, GL_FLOAT, 3, 96},
    {GL_RGB32I, GL_RGB_INTEGER, GL_INT, 3, 96},
    {GL_RGB32UI, GL_RGB_INTEGER, GL_UNSIGNED_INT, 3, 96},
    {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 32},
    {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 4, 64},
    {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 4, 64},
    {GL_RGBA32F, GL_RGBA, GL_FLOAT, 4, 128},
    {GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE, 4, 32},
    {GL_RGBA16I, GL_RGBA_INTEGER, GL_SHORT, 4, 64},
    {GL_RGBA32I, GL_RGBA_INTEGER, GL_INT, 4, 128},
    {GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, 4, 32},
    {GL_RGBA16UI, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT, 4, 64},
    {GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT, 4, 128},
    {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 1, 16},
    {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_FLOAT, 1, 24},
    {GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_FLOAT, 1, 32},
    {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 2, 32},
    {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 1, 32},
    {GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 2, 40},
    {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 0, 0},
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 0, 0},
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 0, 0},
    {0, 0, 0, 0, 0},
};
// Adding a format without adding its row fails to compile.
static_assert(std::size(formats) == pixel_format::count);

// Indexed by TextureKind; both render-buffer kinds share GL_RENDERBUFFER.
constexpr GLenum kindTargets[] = {GL_TEXTURE_1D,       GL_TEXTURE_1D_ARRAY,       GL_TEXTURE_2D,
                                  GL_TEXTURE_2D_ARRAY, GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_2D_MULTISAMPLE_ARRAY,
                                  GL_TEXTURE_3D,       GL_TEXTURE_CUBE_MAP,       GL_RENDERBUFFER,
                                  GL_RENDERBUFFER,     GL_TEXTURE_BUFFER,         GL_TEXTURE_RECTANGLE};
constexpr GLenum filters[] = {GL_NEAREST,
                              GL_LINEAR,
                              GL_NEAREST_MIPMAP_NEAREST,
                              GL_LINEAR_MIPMAP_NEAREST,
                              GL_NEAREST_MIPMAP_LINEAR,
                              GL_LINEAR_MIPMAP_LINEAR};
constexpr GLenum wraps[] = {GL_CLAMP_TO_EDGE, GL_REPEAT, GL_CLAMP_TO_BORDER, GL_MIRRORED_REPEAT};
constexpr GLenum swizzles[] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA, GL_ONE, GL_ZERO};

template <class E, size_t N> GLenum lookup(const GLenum (&table)[N], E v) {
    size_t i = size_t(v);
    return i < N ? table[i] : table[0];
}

bool isRenderBuffer(TextureKind kind) {
    return kind == TextureKind::RenderBuffer || kind == TextureKind::MultiSampleRenderBuffer;
}

core::Ref<TextureManager>& textureManager() {
    static core::Ref<TextureManager> manager;
    return manager;
}

} // namespace

// Any format at or past count reads the None row.
const PixelFormatInfo& pixelFormatInfo(PixelFormat format) {
    return formats[format < pixel_format::count ? format : pixel_format::None];
}

GLenum toGL(TextureKind kind) { return lookup(kindTargets, kind); }
GLenum toGL(TextureFilter filter) { return lookup(filters, filter); }
GLenum toGL(TextureWrap wrap) { return lookup(wraps, wrap); }
GLenum toGL(Swizzle swizzle) { return lookup(swizzles, swizzle); }

// The branches follow the row groups of the format table. A two-channel format reads red into RGB
// and green into alpha, three-channel gets an alpha of One, and formats 41 and up keep their
// swizzle.
void applyFormatSwizzle(PixelFormat f, TextureState& s) {
    auto set = [&s](Swizzle r, Swizzle g, Swizzle b, Swizzle a) {
        s.swizzleRed = r;
        s.swizzleGreen = g;
        s.swizzleBlue = b;
        s.swizzleAlpha = a;
    };
    if (f <= 9 || isDepthFormat(f))
        set(Swizzle::Red, Swizzle::Red, Swizzle::Red, Swizzle::Red);
    else if (f <= 19)
        set(Swizzle::Red, Swizzle::Red, Swizzle::Red, Swizzle::Green);
    else if (f <= 24)
        set(Swizzle::Red, Swizzle::Green, Swizzle::Blue, Swizzle::One);
    else if (f <= 34)
        set(Swizzle::Red, Swizzle::Green, Swizzle::Blue, Swizzle::Alpha);
    // Depth formats also switch on comparison, so a later setTextureState writes a compare mode.
    if (isDepthFormat(f)) s.depthCompare = true;
}

Texture::~Texture() { terminate(); }

void Texture::bind() {
    // Render buffers have their own binding point.
    if (isRenderBuffer(kind_))
        glBindRenderbuffer(GL_RENDERBUFFER, glName_);
    else
        glBindTexture(target(), glName_);
    TYX_CHECK_GL("tyx::rend::Texture::bind");
}

void Texture::unbind() {
    if (isRenderBuffer(kind_))
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
    else
        glBindTexture(target(), 0);
    TYX_CHECK_GL("tyx::rend::Texture::unbind");
}

// Multisample and render-buffer kinds return before any GL call, so their cached state is not
// updated.
void Texture::setTextureState(const TextureState& s) {
    if (kind_ == TextureKind::Texture2DMultisample || kind_ == TextureKind::Texture2DMultisampleArray ||
        isRenderBuffer(kind_))
        return;
    GLenum t = target();
    glTexParameteri(t, GL_TEXTURE_MAG_FILTER, GLint(toGL(s.magFilter)));
    glTexParameteri(t, GL_TEXTURE_MIN_FILTER, GLint(toGL(s.minFilter)));
    glTexParameteri(t, GL_TEXTURE_WRAP_S, GLint(toGL(s.wrapS)));
    glTexParameteri(t, GL_TEXTURE_WRAP_T, GLint(toGL(s.wrapT)));
    glTexParameteri(t, GL_TEXTURE_WRAP_R, GLint(toGL(s.wrapR)));
    TYX_CHECK_GL("tyx::rend::Texture::setTextureState");
    state_.magFilter = s.magFilter;
    state_.minFilter = s.minFilter;
    state_.wrapS = s.wrapS;
    state_.wrapT = s.wrapT;
    state_.wrapR = s.wrapR;
    // Compressed rows and None (index 41 and up) skip the swizzle, and their cached swizzles keep
    // their old values.
    if (format_ <= 40) {
        glTexParameteri(t, GL_TEXTURE_SWIZZLE_R, GLint(toGL(s.swizzleRed)));
        glTexParameteri(t, GL_TEXTURE_SWIZZLE_G, GLint(toGL(s.swizzleGreen)));
        glTexParameteri(t, GL_TEXTURE_SWIZZLE_B, GLint(toGL(s.swizzleBlue)));
        glTexParameteri(t, GL_TEXTURE_SWIZZLE_A, GLint(toGL(s.swizzleAlpha)));
        TYX_CHECK_GL("tyx::rend::Texture::setTextureState");
        state_.swizzleRed = s.swizzleRed;
        state_.swizzleGreen = s.swizzleGreen;
        state_.swizzleBlue = s.swizzleBlue;
        state_.swizzleAlpha = s.swizzleAlpha;
    }
    // Depth textures always get a white border and, when comparing, the fixed function GL_LESS.
    if (isDepthFormat(format_)) {
        const GLfloat white[4] = {1, 1, 1, 1};
        glTexParameterfv(t, GL_TEXTURE_BORDER_COLOR, white);
        glTexParameteri(t, GL_TEXTURE_COMPARE_MODE, s.depthCompare ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE);
        if (s.depthCompare) glTexParameteri(t, GL_TEXTURE_COMPARE_FUNC, GL_LESS);
        TYX_CHECK_GL("tyx::rend::Texture::setTextureState");
        state_.depthCompare = s.depthCompare;
    }
}

void Texture::terminate() {
    if (glName_ == 0) return;
    // Both render-buffer kinds hold render-buffer names; deleting them as
    // textures would leak them and could delete an unrelated texture.
    if (isRenderBuffer(kind_))
        glDeleteRenderbuffers(1, &glName_);
    else
        glDeleteTextures(1, &glName_);
    TYX_CHECK_GL("tyx::rend::Texture::terminate");
    glName_ = 0;
}

TextureManager* TextureManager::instance() { return textureManager().get(); }
// Replaces the registry that instance() returns for the rest of the process.
void TextureManager::install(TextureManager* manager) { textureManager() = manager; }

// Rejects null and a name already present. The lookup goes by the name's hash, so a texture whose
// name hashes like a stored one is rejected too.
bool TextureManager::insert(Texture* texture) {
    if (!texture || find(texture->name())) return false;
    return textures_.insert(core::hashName(texture->name()), texture->name(), core::Ref<Texture>(texture)) != nullptr;
}

// Returns null when no entry exists for the name's hash.
Texture* TextureManager::find(const std::string& name) {
    auto* ref = textures_.find(core::hashName(name));
    return ref ? ref->get() : nullptr;
}

} // namespace tyx::rend
