#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tyx::render {

// Reads frames back from a framebuffer through pixel-buffer objects, so that
// the driver copies a frame out while the next one is drawn: queue() starts
// the copy of the finished frame into one of `depth` buffers and returns at
// once; take() waits for the oldest copy and hands its pixels over. Frames
// come out in the order they were queued.
//
// Needs the GL context current on the calling thread for every call. Pixels
// handed over are width x height RGBA, top row first, alpha 255 (the
// composition writes alpha 1; the read-back says so too).
class PixelReader {
public:
    static constexpr int depth = 2;

    PixelReader() = default;
    ~PixelReader();
    PixelReader(const PixelReader&) = delete;
    PixelReader& operator=(const PixelReader&) = delete;

    // The buffers for frames of width x height. False when GL refuses them.
    bool initiate(int width, int height);
    // Releases the buffers (also run by the destructor); reads in flight are
    // dropped.
    void terminate();

    // Starts reading colour attachment 0 of the framebuffer `glFramebuffer`
    // (0: the window). False when `depth` reads are already in flight.
    bool queue(unsigned glFramebuffer);
    // Reads in flight.
    int pending() const { return pending_; }
    // Waits for the oldest read in flight and copies it into `rgba` (room
    // for width x height x 4 bytes). False when none is in flight or the
    // buffer cannot be mapped.
    bool take(uint8_t* rgba);

    int width() const { return width_; }
    int height() const { return height_; }
    size_t frameBytes() const { return size_t(width_) * size_t(height_) * 4; }

private:
    std::array<unsigned, depth> buffers_{};
    std::array<void*, depth> fences_{};
    int width_ = 0;
    int height_ = 0;
    int first_ = 0; // slot of the oldest read in flight
    int pending_ = 0;
};

} // namespace tyx::render
