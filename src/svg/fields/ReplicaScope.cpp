/*
 * Holds the nesting depth and copy budget that every scope shares as file-level state. Each scope
 * also sets and clears its own drawable's busy flag.
 */
#include "svg/fields/ReplicaScope.h"

#include "core/Log.h"

namespace tyx::svg {

namespace {
// The frame thread is the only one that draws.
int depth = 0;
size_t copiesLeft = 0;
bool budgetLogged = false;
} // namespace

ReplicaScope::ReplicaScope(bool& busy) : busy_(busy) {
    // A refused scope leaves busy and depth alone, and entered_ stays false so its destructor
    // undoes nothing.
    if (busy_ || depth >= maxDepth) return;
    // Only the outermost scope refills the budget, so nested scopes spend what their parents left.
    if (depth == 0) copiesLeft = maxCopies;
    busy_ = true;
    ++depth;
    entered_ = true;
}

ReplicaScope::~ReplicaScope() {
    if (!entered_) return;
    busy_ = false;
    --depth;
}

bool ReplicaScope::take() {
    if (copiesLeft == 0) {
        if (!budgetLogged)
            core::Log::instance().print("SVG: more than %zu copies of field and layer sources in one draw; the rest "
                                        "are skipped",
                                        maxCopies);
        // budgetLogged is never reset, so the message is printed once per run.
        budgetLogged = true;
        return false;
    }
    --copiesLeft;
    return true;
}

} // namespace tyx::svg
