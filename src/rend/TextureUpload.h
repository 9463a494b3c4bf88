#pragma once

#include <GL/glew.h>

namespace tyx::rend {

// Holds GL_UNPACK_ALIGNMENT at 1 for its lifetime: the loaders' rows are
// unpadded, so a three-byte-per-pixel row of odd width would otherwise be
// read with the default 4-byte row padding and come out sheared.
//
// Only this class sets the alignment, so the value in force is kept here
// rather than asked of GL (uploads happen while drawing). Every context
// starts at GL's default of 4, and no scope outlives its context.
class TightUnpack {
public:
    TightUnpack() : previous_(current()) { set(1); }
    ~TightUnpack() { set(previous_); }
    TightUnpack(const TightUnpack&) = delete;
    TightUnpack& operator=(const TightUnpack&) = delete;

private:
    static GLint& current() {
        static GLint alignment = 4;
        return alignment;
    }
    static void set(GLint alignment) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        current() = alignment;
    }

    GLint previous_;
};

} // namespace tyx::rend
