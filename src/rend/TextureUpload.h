#pragma once

#include <GL/glew.h>

namespace tyx::rend {

// Holds GL_UNPACK_ALIGNMENT at 1 for its lifetime: the loaders' rows are
// unpadded, so a three-byte-per-pixel row of odd width would otherwise be
// read with the default 4-byte row padding and come out sheared.
class TightUnpack {
public:
    TightUnpack() {
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &previous_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    ~TightUnpack() { glPixelStorei(GL_UNPACK_ALIGNMENT, previous_); }
    TightUnpack(const TightUnpack&) = delete;
    TightUnpack& operator=(const TightUnpack&) = delete;

private:
    GLint previous_ = 4;
};

} // namespace tyx::rend
