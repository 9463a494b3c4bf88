/*
 * Tests ActiveTree, whose order comes from where nodes are inserted rather than from keys. Nodes
 * go in after a given node, or first when that node is null, and are erased by pointer. A random
 * run of edits is mirrored on a std::list, and the tree's in-order walk must equal the list, with
 * check() passing.
 */
#include <gtest/gtest.h>

#include <list>
#include <random>

#include "tess/ActiveTree.h"

namespace tyx::tess {
namespace {

// An in-order walk with an explicit stack: it descends through child[0] pushing nodes, then pops
// one, emits it and moves to its child[1].
std::vector<TreeNode*> inOrder(const ActiveTree& tree) {
    std::vector<TreeNode*> out;
    std::vector<TreeNode*> stack;
    for (TreeNode* n = tree.root(); n || !stack.empty();) {
        if (n) {
            stack.push_back(n);
            n = n->child[0];
        } else {
            n = stack.back();
            stack.pop_back();
            out.push_back(n);
            n = n->child[1];
        }
    }
    return out;
}

// Random positional inserts and erases against a plain list: the in-order
// sequence must match and the red-black properties must hold throughout.
TEST(ActiveTree, MatchesListUnderRandomEdits) {
    // A fixed seed makes each failing run repeat exactly.
    std::mt19937 random(3);
    // 2000 preallocated nodes form a free pool; erased nodes go back into it for reuse.
    std::vector<TreeNode> nodes(2000);
    std::vector<TreeNode*> freeNodes;
    for (TreeNode& n : nodes)
        freeNodes.push_back(&n);
    ActiveTree tree;
    std::list<TreeNode*> reference;
    for (int step = 0; step < 20000; ++step) {
        // A step inserts when the list is empty, or with about 55% chance while the pool has
        // nodes; otherwise it erases at a random position.
        const bool insert = reference.empty() || (!freeNodes.empty() && random() % 100 < 55);
        auto at = reference.begin();
        std::advance(at, reference.empty() ? 0 : random() % reference.size());
        if (insert) {
            TreeNode* node = freeNodes.back();
            freeNodes.pop_back();
            // Insert after *at, or as the leftmost one time in ten.
            if (reference.empty() || random() % 10 == 0) {
                tree.insertAfter(nullptr, node);
                reference.push_front(node);
            } else {
                tree.insertAfter(*at, node);
                reference.insert(std::next(at), node);
            }
        } else {
            tree.erase(*at);
            freeNodes.push_back(*at);
            reference.erase(at);
        }
        // Full checks run every 97th step, and on every step while fewer than 8 nodes remain,
        // where edge cases are densest.
        if (step % 97 == 0 || reference.size() < 8) {
            // check() returns a negative value when the tree breaks a property.
            ASSERT_GE(tree.check(), 0) << step;
            ASSERT_EQ(inOrder(tree), std::vector<TreeNode*>(reference.begin(), reference.end())) << step;
        }
    }
}

} // namespace
} // namespace tyx::tess
