#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <string>

#include "core/NameTable.h"
#include "core/Object.h"
#include "core/Ref.h"

namespace tyx::rend {

enum class TextureKind : uint8_t {
    Texture1D,
    Texture1DArray,
    Texture2D,
    Texture2DArray,
    Texture2DMultisample,
    Texture2DMultisampleArray,
    Texture3D,
    CubeMap,
    RenderBuffer,
    MultiSampleRenderBuffer,
    TextureBuffer,
    Rectangle
};
enum class TextureFilter : uint8_t {
    Nearest,
    Linear,
    NearestMipmapNearest,
    LinearMipmapNearest,
    NearestMipmapLinear,
    LinearMipmapLinear
};
enum class TextureWrap : uint8_t { ClampToEdge, Repeat, ClampToBorder, MirroredRepeat };
enum class Swizzle : uint8_t { Red, Green, Blue, Alpha, One, Zero };

// Index into the pixel-format table: 0-9 one channel, 10-19 two, 20-24 three,
// 25-34 four, 35-40 depth (and stencil), 41-43 compressed, 44 none.
using PixelFormat = uint8_t;
namespace pixel_format {
constexpr PixelFormat R8 = 0;
constexpr PixelFormat RG8 = 10;
constexpr PixelFormat RGB8 = 20;
constexpr PixelFormat RGBA8 = 25;
constexpr PixelFormat RGBA16F = 27;
constexpr PixelFormat RGBA32F = 28;
constexpr PixelFormat Depth24Stencil8 = 38;
constexpr PixelFormat Depth32F = 39;
constexpr PixelFormat None = 44;
constexpr PixelFormat count = 45;
} // namespace pixel_format

struct PixelFormatInfo {
    GLenum internalFormat;
    GLenum format; // 0 for compressed formats and none
    GLenum type;   // 0 for compressed formats and none
    int components;
    int bitsPerPixel;
};
// The table entry; `none` for indices past the table.
const PixelFormatInfo& pixelFormatInfo(PixelFormat format);
inline bool isDepthFormat(PixelFormat f) { return f >= 35 && f <= 40; }

GLenum toGL(TextureKind kind);
GLenum toGL(TextureFilter filter);
GLenum toGL(TextureWrap wrap);
GLenum toGL(Swizzle swizzle);

struct TextureState {
    TextureFilter magFilter = TextureFilter::Linear;
    TextureFilter minFilter = TextureFilter::Linear;
    TextureWrap wrapS = TextureWrap::Repeat;
    TextureWrap wrapT = TextureWrap::Repeat;
    TextureWrap wrapR = TextureWrap::Repeat;
    Swizzle swizzleRed = Swizzle::Red;
    Swizzle swizzleGreen = Swizzle::Green;
    Swizzle swizzleBlue = Swizzle::Blue;
    Swizzle swizzleAlpha = Swizzle::Alpha;
    bool depthCompare = false;

    bool operator==(const TextureState&) const = default;
};

// The largest side GL's size parameters can carry (GLsizei); a larger one
// would wrap to another size.
constexpr int64_t glSizeLimit = 0x7fffffff;

// Sets the swizzle (and, for depth formats, depth comparison) by format, so
// that one-channel images read as grey, two-channel ones as grey with alpha
// and three-channel ones as opaque.
void applyFormatSwizzle(PixelFormat format, TextureState& state);

// A GL texture (or render buffer) with its kind, pixel format and sampling
// parameters. glName is 0 until a subclass's initiate; uploads and state
// changes act on the bound texture of the kind's target.
class Texture : public core::Object {
public:
    explicit Texture(TextureKind kind = TextureKind::Texture2D) : kind_(kind) {}
    ~Texture() override;

    void bind();
    void unbind();
    // Issues and stores the state; needs the texture bound. Kinds without
    // sampling parameters (multisample kinds, render buffers) are skipped.
    void setTextureState(const TextureState& state);
    void terminate();

    GLenum target() const { return toGL(kind_); }
    TextureKind kind() const { return kind_; }
    PixelFormat format() const { return format_; }
    GLuint glName() const { return glName_; }
    const TextureState& state() const { return state_; }
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    // The driver's error for the last allocation of the storage
    // (GL_OUT_OF_MEMORY when it had no memory for it); GL_NO_ERROR after one
    // that succeeded, and before any.
    GLenum allocationError() const { return allocationError_; }

protected:
    std::string name_;
    TextureState state_;
    TextureKind kind_;
    PixelFormat format_ = pixel_format::None;
    GLuint glName_ = 0;
    GLenum allocationError_ = GL_NO_ERROR;
};

// Process-wide name -> texture table, made and released by the device.
class TextureManager : public core::Object {
public:
    explicit TextureManager(size_t capacity = 256) : textures_(capacity) {}

    static TextureManager* instance();
    static void install(TextureManager* manager);

    // Keyed by the texture's name; a name already present keeps its first
    // texture and the insertion fails.
    bool insert(Texture* texture);
    Texture* find(const std::string& name);

private:
    core::NameTable<core::Ref<Texture>> textures_;
};

} // namespace tyx::rend
