#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "core/Object.h"

namespace tyx::core {

// Intrusive, non-atomic owning pointer to a tyx::core::Object. One pointer wide.
// Taking a target adds one reference; dropping it subtracts one and destroys
// the target on the last drop. Assignment takes the new reference before it
// drops the old one, so self-assignment is harmless.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : p_(p) { acquire(); }
    Ref(const Ref& other) : p_(other.p_) { acquire(); }
    Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : p_(other.get()) { acquire(); }
    ~Ref() { drop(p_); }

    Ref& operator=(const Ref& other) {
        reset(other.p_);
        return *this;
    }
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) drop(std::exchange(p_, std::exchange(other.p_, nullptr)));
        return *this;
    }
    Ref& operator=(T* p) {
        reset(p);
        return *this;
    }

    void reset(T* p = nullptr) {
        T* old = p_;
        p_ = p;
        acquire();
        drop(old);
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool empty() const { return p_ == nullptr; }

    // Checked downcast: empty when the target is not a U.
    template <class U>
    Ref<U> cast() const {
        return Ref<U>(dynamic_cast<U*>(p_));
    }

    template <class U>
    bool operator==(const Ref<U>& other) const {
        return p_ == other.get();
    }
    bool operator==(const T* p) const { return p_ == p; }

private:
    void acquire() {
        if (p_) p_->addRef();
    }
    static void drop(T* p) {
        if (p) p->release();
    }

    T* p_ = nullptr;
};

// Checked downcast of a Ref: empty when the target is not a U.
template <class U, class T>
Ref<U> refCast(const Ref<T>& ref) {
    return ref.template cast<U>();
}

} // namespace tyx::core
