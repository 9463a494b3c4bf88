#pragma once

#include <vector>

#include "svg/Node.h"

namespace tyx::svg {

// Visits a sibling list and every subtree below it in pre-order: a node
// before its children, its children before its next sibling. Iterative, so
// deep trees do not exhaust the stack. `visit(node, depth)` may not change
// the tree; depth is 1 for the nodes of `head`'s list.
template <class Visit> void walkNodes(Node* head, Visit&& visit) {
    struct Entry {
        Node* node;
        int depth;
    };
    std::vector<Entry> stack;
    if (head) stack.push_back({head, 1});
    while (!stack.empty()) {
        const Entry entry = stack.back();
        stack.pop_back();
        visit(*entry.node, entry.depth);
        if (Node* next = entry.node->nextSibling()) stack.push_back({next, entry.depth});
        if (Node* child = entry.node->firstChild()) stack.push_back({child, entry.depth + 1});
    }
}

} // namespace tyx::svg
