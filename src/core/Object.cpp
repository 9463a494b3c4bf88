#include "core/Object.h"

#include <istream>
#include <ostream>

namespace tyx::core {

namespace {
uint64_t liveObjects = 0;
}

Object::Object() { ++liveObjects; }

// A copy is a new object: it starts unowned and keeps the source's flag.
Object::Object(const Object& other) : streamable_(other.streamable_) { ++liveObjects; }

Object& Object::operator=(const Object& other) {
    streamable_ = other.streamable_;
    return *this;
}

Object::~Object() { --liveObjects; }

bool Object::readFromStream(std::istream& in) { return !in.fail(); }

bool Object::writeToStream(std::ostream& out) const { return !out.fail(); }

void Object::release() {
    if (--refCount_ == 0) delete this;
}

uint64_t Object::liveCount() { return liveObjects; }

} // namespace tyx::core
