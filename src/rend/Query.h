#pragma once

#include <GL/glew.h>

#include <cstdint>

#include "core/Object.h"

namespace tyx::rend {

enum class QueryKind : uint8_t {
    PrimitivesGenerated,
    TransformFeedbackPrimitivesWritten,
    SamplesPassed,
    AnySamplesPassed,
    AnySamplesPassedConservative,
    TimeElapsed,
    Timestamp
};
GLenum toGL(QueryKind kind);

// A GL query object of one kind.
class Query : public core::Object {
public:
    explicit Query(QueryKind kind = QueryKind::TimeElapsed) : kind_(kind) {}
    ~Query() override;

    bool initiate();
    void terminate();
    void begin();
    void end();
    // Waits for and returns the result (nanoseconds for time queries); also
    // kept in result().
    uint64_t getResult64bit();
    // Whether the result can be read without waiting for the GPU.
    bool resultAvailable() const;

    QueryKind kind() const { return kind_; }
    GLuint glName() const { return glName_; }
    bool ended() const { return ended_; }
    uint64_t result() const { return result_; }

private:
    QueryKind kind_;
    GLuint glName_ = 0;
    bool ended_ = false;
    uint64_t result_ = 0;
};

} // namespace tyx::rend
