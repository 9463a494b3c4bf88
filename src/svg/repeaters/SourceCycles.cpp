/*
 * Finds drawables that would draw themselves by walking depth-first over what each node reaches: a
 * holder reaches the sources it names, and a drawable reaches its drawable children. The marks are
 * shared by all starting holders, so a node finished in one walk is not walked again. Meeting a
 * node that is still on the current walk means a loop.
 */
#include "svg/repeaters/SourceCycles.h"

#include <unordered_map>

#include "core/Log.h"
#include "core/TypeCast.h"
#include "svg/Drawable.h"
#include "svg/repeaters/Sources.h"

namespace tyx::svg {

namespace {

// Walking means on the current path; Done means fully explored without a loop.
enum class Mark { Walking, Done };

// Children count only under a drawable (only drawables draw their children)
// and only when they are drawables themselves.
void collectReached(const Node& node, std::vector<Node*>& out) {
    if (auto* holder = core::fastCast<const SourceHolder>(&node)) holder->collectSources(out);
    if (!core::fastCast<const Drawable>(&node)) return;
    for (Node* child = node.firstChild(); child; child = child->nextSibling())
        if (core::fastCast<Drawable>(child)) out.push_back(child);
}

// Depth-first walk from `start` without recursion; true when it meets a node
// still being walked.
bool walkFinds(Node* start, std::unordered_map<const Node*, Mark>& marks) {
    struct Frame {
        Node* node;
        std::vector<Node*> next;
        // Position in next of the entry to follow.
        size_t index = 0;
    };
    std::vector<Frame> stack;
    auto enter = [&](Node* node) {
        marks[node] = Mark::Walking;
        Frame& frame = stack.emplace_back(Frame{node, {}});
        collectReached(*node, frame.next);
    };
    enter(start);
    while (!stack.empty()) {
        // top is fetched again each round, since entering a node can move the stack.
        Frame& top = stack.back();
        if (top.index == top.next.size()) {
            marks[top.node] = Mark::Done;
            stack.pop_back();
            continue;
        }
        Node* next = top.next[top.index++];
        const auto found = marks.find(next);
        // Unseen nodes are entered; Done nodes are passed over, since nothing below them closed a
        // loop.
        if (found == marks.end()) {
            enter(next);
        } else if (found->second == Mark::Walking) {
            // Example: A names B and B names A. From A, B is entered, B reaches A while it is
            // still Walking, and A is logged.
            core::Log::instance().print("SVG: node \"%s\" draws itself through the sources it names",
                                        next->name().c_str());
            return true;
        }
    }
    return false;
}

} // namespace

bool checkSourceCycles(const std::vector<core::Ref<core::Object>>& objects) {
    std::vector<Node*> holders;
    for (const auto& object : objects)
        if (auto* node = core::fastCast<Node>(object.get()); node && core::fastCast<SourceHolder>(node))
            holders.push_back(node);
    return checkSourceHolderCycles(holders);
}

bool checkSourceHolderCycles(const std::vector<Node*>& holders) {
    std::unordered_map<const Node*, Mark> marks;
    for (Node* node : holders) {
        // Already marked by an earlier walk, which found no loop through it.
        if (marks.count(node)) continue;
        if (walkFinds(node, marks)) return false;
    }
    return true;
}

} // namespace tyx::svg
