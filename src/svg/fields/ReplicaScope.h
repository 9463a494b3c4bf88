#pragma once

#include <cstddef>

namespace tyx::svg {

// Bounds the work of drawables that draw other drawables again (fields,
// layers). Their sources are pointers that a file may aim anywhere, also at
// the drawable itself or at another replicating drawable: a scope refuses a
// drawable that is already drawing (a cycle) and nesting deeper than
// maxDepth, and all copies drawn below one outermost scope share a budget of
// maxCopies, after which further copies are skipped (logged once).
//
//     ReplicaScope scope(busy_);
//     if (!scope.entered()) return;
//     for (...) { if (!scope.take()) break; source->draw(...); }
class ReplicaScope {
public:
    static constexpr int maxDepth = 8;
    static constexpr size_t maxCopies = size_t(1) << 18;

    explicit ReplicaScope(bool& busy);
    ~ReplicaScope();
    ReplicaScope(const ReplicaScope&) = delete;
    ReplicaScope& operator=(const ReplicaScope&) = delete;

    bool entered() const { return entered_; }
    // Counts one copy; false when the budget is spent.
    bool take();

private:
    bool& busy_;
    bool entered_ = false;
};

} // namespace tyx::svg
