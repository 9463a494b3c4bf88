/*
 * Wraps one GL query object. initiate creates the GL name only once, begin and end bracket the
 * measured commands on the target mapped from the query kind, and the result is read either by the
 * blocking getResult64bit or by polling resultAvailable. The ended_ flag is cleared by begin and
 * set by end, so resultAvailable never asks GL about a query still in progress. Each GL call is
 * followed by an error check tagged with its method.
 */
#include "rend/Query.h"

#include "rend/DeviceError.h"

namespace tyx::rend {

namespace {

constexpr const char* sourceName = "rend\\Query";

constexpr GLenum queryTargets[] = {GL_PRIMITIVES_GENERATED,
                                   GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN,
                                   GL_SAMPLES_PASSED,
                                   GL_ANY_SAMPLES_PASSED,
                                   GL_ANY_SAMPLES_PASSED_CONSERVATIVE,
                                   GL_TIME_ELAPSED,
                                   GL_TIMESTAMP};

} // namespace

GLenum toGL(QueryKind kind) {
    size_t i = size_t(kind);
    // The enum value indexes the table, so its order must match QueryKind: TimeElapsed is 5 and
    // maps to queryTargets[5]. Values past the table fall back to GL_TIME_ELAPSED.
    return i < std::size(queryTargets) ? queryTargets[i] : GL_TIME_ELAPSED;
}

Query::~Query() { terminate(); }

bool Query::initiate() {
    // A repeated call keeps the existing name.
    if (glName_ == 0) {
        glGenQueries(1, &glName_);
        TYX_CHECK_GL("tyx::rend::Query::initiate");
    }
    return glName_ != 0;
}

void Query::terminate() {
    if (glName_ == 0) return;
    glDeleteQueries(1, &glName_);
    TYX_CHECK_GL("tyx::rend::Query::terminate");
    // Clearing the name makes a second terminate, or the destructor after terminate, do nothing.
    glName_ = 0;
}

void Query::begin() {
    ended_ = false;
    glBeginQuery(toGL(kind_), glName_);
    TYX_CHECK_GL("tyx::rend::Query::begin");
}

void Query::end() {
    glEndQuery(toGL(kind_));
    TYX_CHECK_GL("tyx::rend::Query::end");
    ended_ = true;
}

uint64_t Query::getResult64bit() {
    GLuint64 value = 0;
    glGetQueryObjectui64v(glName_, GL_QUERY_RESULT, &value);
    TYX_CHECK_GL("tyx::rend::Query::getResult64bit");
    result_ = value;
    return value;
}

bool Query::resultAvailable() const {
    if (glName_ == 0 || !ended_) return false;
    GLuint available = GL_FALSE;
    glGetQueryObjectuiv(glName_, GL_QUERY_RESULT_AVAILABLE, &available);
    TYX_CHECK_GL("tyx::rend::Query::resultAvailable");
    return available == GL_TRUE;
}

} // namespace tyx::rend
