#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tyx::render {

// Reads frames back from framebuffers without holding up the drawing of the
// next ones: queue() marks the end of a frame drawn into a framebuffer and
// returns at once; take() waits until the driver has finished the oldest
// frame queued and copies its pixels straight into the caller's memory.
// Frames come out in the order they were queued. Up to `depth` frames are
// in flight, each in a framebuffer of its own: one must not be drawn into
// again before its frame is taken. Waiting for the one frame alone (not for
// everything queued since) lets the driver go on with the frames drawn
// after it while it is copied out.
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

    // Frames of width x height. False for a size below 1.
    bool initiate(int width, int height);
    // Drops the frames in flight; queue() fails until the next initiate
    // (also run by the destructor).
    void terminate();

    // The frame in colour attachment 0 of the framebuffer `glFramebuffer`
    // (0: the window) is drawn: it is read by a later take(). False when
    // `depth` frames are already in flight.
    bool queue(unsigned glFramebuffer);
    // Frames in flight.
    int pending() const { return pending_; }
    // Waits for the oldest frame in flight and copies it into `rgba` (room
    // for width x height x 4 bytes). False when none is in flight or the
    // driver fails.
    bool take(uint8_t* rgba);

    int width() const { return width_; }
    int height() const { return height_; }
    size_t frameBytes() const { return size_t(width_) * size_t(height_) * 4; }

private:
    struct Frame {
        unsigned framebuffer = 0;
        void* fence = nullptr;
    };

    std::array<Frame, depth> frames_{};
    int width_ = 0;
    int height_ = 0;
    int first_ = 0; // slot of the oldest frame in flight
    int pending_ = 0;
    bool invertRows_ = false; // the driver hands rows over top row first
    std::vector<uint8_t> line_; // one row, for turning the rows over by hand

    void flipRows(uint8_t* rgba);
};

} // namespace tyx::render
