/*
 * Implements a red-black tree with parent links and children indexed by direction (0 left, 1
 * right), so each mirror-image case is written once with d and 1 - d. Insertion places a node next
 * to a given in-order neighbour instead of comparing keys, and insertFixup then restores the
 * colours. erase unlinks the node or its successor, and eraseFixup repairs the black height.
 * rotate and transplant keep root_ and the parent links consistent for both repairs, and check
 * walks the whole tree.
 */
#include "tess/ActiveTree.h"

namespace tyx::tess {

namespace {

// A null child counts as black.
bool isRed(const TreeNode* n) { return n && n->red; }

// Following child[dir] to the end gives the leftmost node of the subtree for dir 0 and the
// rightmost for dir 1.
TreeNode* extreme(TreeNode* n, int dir) {
    while (n->child[dir])
        n = n->child[dir];
    return n;
}

// Returns -1 on a wrong parent link, a red node with a red child, or unequal black heights.
// Otherwise it returns the black height, with null leaves counting 1; a lone black node gives 2.
int checkNode(const TreeNode* n) {
    if (!n) return 1;
    for (const TreeNode* c : n->child) {
        if (c && c->parent != n) return -1;
        if (n->red && isRed(c)) return -1;
    }
    int l = checkNode(n->child[0]);
    int r = checkNode(n->child[1]);
    if (l < 0 || l != r) return -1;
    return l + (n->red ? 0 : 1);
}

} // namespace

// dir 0 lifts x's right child (left rotation), dir 1 its left child.
void ActiveTree::rotate(TreeNode* x, int dir) {
    // The child on the 1 - dir side must exist, since it becomes the subtree's new top.
    TreeNode* y = x->child[1 - dir];
    x->child[1 - dir] = y->child[dir];
    if (y->child[dir]) y->child[dir]->parent = x;
    y->parent = x->parent;
    if (!x->parent)
        root_ = y;
    else
        x->parent->child[x == x->parent->child[1]] = y;
    y->child[dir] = x;
    x->parent = y;
}

void ActiveTree::transplant(TreeNode* u, TreeNode* v) {
    if (!u->parent)
        root_ = v;
    else
        u->parent->child[u == u->parent->child[1]] = v;
    // v may be null when a leaf is removed; u's own links are left as they were.
    if (v) v->parent = u->parent;
}

void ActiveTree::insertAfter(TreeNode* after, TreeNode* node) {
    // Clearing the children keeps a reused pool node from bringing old links along.
    node->child[0] = node->child[1] = nullptr;
    if (!root_) {
        node->parent = nullptr;
        node->red = false;
        root_ = node;
        return;
    }
    TreeNode* parent;
    int dir;
    // The node goes to the left of the leftmost node, or to the right of after, or else to the
    // left of after's in-order successor (the leftmost node of its right subtree). Each of these
    // places it directly after after in order.
    if (!after) {
        parent = extreme(root_, 0);
        dir = 0;
    } else if (!after->child[1]) {
        parent = after;
        dir = 1;
    } else {
        parent = extreme(after->child[1], 0);
        dir = 0;
    }
    parent->child[dir] = node;
    node->parent = parent;
    insertFixup(node);
}

void ActiveTree::insertFixup(TreeNode* z) {
    z->red = true;
    while (isRed(z->parent)) {
        TreeNode* p = z->parent;
        TreeNode* g = p->parent; // exists: a red node is never the root
        // d is the side p hangs on under g.
        int d = p == g->child[1];
        TreeNode* uncle = g->child[1 - d];
        // With a red uncle, recolouring moves the red-red conflict up to g, two levels higher.
        if (isRed(uncle)) {
            p->red = false;
            uncle->red = false;
            g->red = true;
            z = g;
            continue;
        }
        // For an inner grandchild, rotating p first makes z an outer child, so that one rotation
        // at g finishes the repair.
        if (z == p->child[1 - d]) {
            z = p;
            rotate(z, d);
            p = z->parent;
        }
        p->red = false;
        g->red = true;
        rotate(g, 1 - d);
    }
    root_->red = false;
}

void ActiveTree::erase(TreeNode* z) {
    TreeNode* y = z;
    // removedRed tracks the colour of the node actually taken out of its position, which is the
    // successor in the two-child case.
    bool removedRed = y->red;
    TreeNode* x;
    TreeNode* xParent;
    // With at most one child, that child (possibly null) takes z's place.
    if (!z->child[0] || !z->child[1]) {
        x = z->child[0] ? z->child[0] : z->child[1];
        xParent = z->parent;
        transplant(z, x);
    } else {
        // The successor y has no left child. It takes z's place and colour, and its right child x
        // moves into y's old spot.
        y = extreme(z->child[1], 0);
        removedRed = y->red;
        x = y->child[1];
        // When y is z's direct right child, x stays under y, so y is x's parent afterwards.
        if (y->parent == z) {
            xParent = y;
        } else {
            xParent = y->parent;
            transplant(y, y->child[1]);
            y->child[1] = z->child[1];
            y->child[1]->parent = y;
        }
        transplant(z, y);
        y->child[0] = z->child[0];
        y->child[0]->parent = y;
        y->red = z->red;
    }
    // Removing a red node leaves every black height unchanged. xParent is passed because x may be
    // null.
    if (!removedRed) eraseFixup(x, xParent);
}

// x carries an extra black; its sibling exists because the other side has
// black height of at least one.
void ActiveTree::eraseFixup(TreeNode* x, TreeNode* parent) {
    while (x != root_ && !isRed(x)) {
        // x may be null, so its side is found by comparing it with the parent's left child.
        int d = parent->child[0] == x ? 0 : 1;
        TreeNode* w = parent->child[1 - d];
        // A red sibling is rotated above the parent, which gives x a black sibling.
        if (w->red) {
            w->red = false;
            parent->red = true;
            rotate(parent, d);
            w = parent->child[1 - d];
        }
        // When both of the sibling's children are black, the sibling turns red and the extra black
        // moves up to the parent.
        if (!isRed(w->child[0]) && !isRed(w->child[1])) {
            w->red = true;
            x = parent;
            parent = x->parent;
            continue;
        }
        // A red near child is rotated up, so the far child becomes red for the final step.
        if (!isRed(w->child[1 - d])) {
            w->child[d]->red = false;
            w->red = true;
            rotate(w, 1 - d);
            w = parent->child[1 - d];
        }
        // The final rotation absorbs the extra black, and setting x to the root ends the loop.
        w->red = parent->red;
        parent->red = false;
        w->child[1 - d]->red = false;
        rotate(parent, d);
        x = root_;
    }
    if (x) x->red = false;
}

// A red root fails the check before the tree is walked.
int ActiveTree::check() const {
    if (isRed(root_)) return -1;
    return checkNode(root_);
}

} // namespace tyx::tess
