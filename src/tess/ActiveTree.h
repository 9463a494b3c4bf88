#pragma once

#include "tess/SweepRecords.h"

namespace tyx::tess {

// Red-black tree over the active edges in left-to-right order. The tree only
// keeps the order; neighbours are read from the edges' list links. Nodes are
// owned by the caller (the sweep's pool).
class ActiveTree {
public:
    void clear() { root_ = nullptr; }
    TreeNode* root() const { return root_; }

    // Links `node` right after `after` in order, or as the leftmost when
    // `after` is null.
    void insertAfter(TreeNode* after, TreeNode* node);
    void erase(TreeNode* node);

    // Debug check of the red-black properties; returns the black height or -1.
    int check() const;

private:
    void rotate(TreeNode* x, int dir);
    void transplant(TreeNode* u, TreeNode* v);
    void insertFixup(TreeNode* z);
    void eraseFixup(TreeNode* x, TreeNode* parent);

    TreeNode* root_ = nullptr;
};

} // namespace tyx::tess
