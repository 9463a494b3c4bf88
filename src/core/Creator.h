#pragma once

namespace tyx::core {

class Object;

// Makes empty objects of one class for the factory. Each streamable class has
// exactly one static creator, which registers itself during static
// initialisation (see CreatorFor in core/Factory.h). Creators are not Objects.
class Creator {
public:
    virtual ~Creator() = default;
    // A new, default-constructed object with reference count 0.
    virtual Object* create() const = 0;
};

} // namespace tyx::core
