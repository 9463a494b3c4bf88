#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "core/Object.h"
#include "math/BlockPool.h"

namespace tyx::math {

// Interpolation kind of the segment that ends at a key (stream numbering 1.2).
enum class KeyShape : uint64_t {
    Tcb = 0,      // Kochanek-Bartels: param 0..2 are tension, continuity, bias
    Hermite = 1,  // param 0 incoming tangent, param 1 outgoing tangent
    Linear = 2,
    Step = 3,     // holds the previous key's value
    Bezier = 4,   // param 0/1 incoming handle (time, value), 2/3 outgoing handle
    Hermite2 = 5, // as Hermite
};

// What the curve does before its first key and after its last.
enum class EnvelopeBehavior : uint64_t {
    Reset = 0,     // 0
    Constant = 1,  // the first (last) key's value
    Repeat = 2,    // time wrapped into the key range
    Oscillate = 3, // wrapped, every other period mirrored
    Offset = 4,    // wrapped, each period adds (last - first) value
    Linear = 5,    // continues along the end key's tangent
};

struct EnvelopeKey {
    KeyShape shape = KeyShape::Step;
    double value = 0;
    double time = 0;
    double param[4] = {};
    EnvelopeKey* prev = nullptr; // list links: never copied from a stream or another key
    EnvelopeKey* next = nullptr;
    uint64_t spare = 0; // carried through streams and copies, never interpreted

    double tension() const { return param[0]; }
    double continuity() const { return param[1]; }
    double bias() const { return param[2]; }
};

// A keyframed scalar curve of time, evaluated in double precision.
//
// Keys form a doubly linked list sorted by time (equal times keep insertion
// order) and live in the envelope's own block pool. A pool made empty gets
// room for 80 keys with its first key; a read sizes it to the keys read; a
// full pool doubles. Key pointers stay valid until the pool grows or the
// envelope is cleared or read again. A key's time is changed by removing the
// key and adding it again, never through its pointer.
//
// Beyond linearSearchKeys keys the envelope also keeps the keys in an array
// in list order, and evaluate finds the segment by bisection there (when the
// times ascend, as they do unless NaN times were added); below that it walks
// the list from the first key.
class Envelope : public core::Object {
public:
    static constexpr size_t initialKeyCapacity = 80;
    static constexpr uint64_t linearSearchKeys = 8;

    // An empty envelope, not yet holding a pool (made by the factory).
    Envelope();
    ~Envelope() override;

    // A new empty envelope with Constant behaviours and room for
    // `expectedKeys` keys (at least one); the pool grows on demand.
    static Envelope* create(size_t expectedKeys = initialKeyCapacity);
    // A new envelope with the source's behaviours and keys.
    static Envelope* copyEnvelope(const Envelope& source);

    // Empties the key list; the behaviours stay.
    void clear();
    // Copies `key` (all but the links) into the list in time order.
    // Returns the stored key, or nullptr when the pool cannot grow.
    EnvelopeKey* addKey(const EnvelopeKey& key);
    void removeKey(EnvelopeKey* key);

    double evaluate(double time) const;

    EnvelopeBehavior preBehavior() const { return preBehavior_; }
    EnvelopeBehavior postBehavior() const { return postBehavior_; }
    void setPreBehavior(EnvelopeBehavior b) { preBehavior_ = b; }
    void setPostBehavior(EnvelopeBehavior b) { postBehavior_ = b; }

    const EnvelopeKey* firstKey() const { return first_; }
    const EnvelopeKey* lastKey() const { return last_; }
    EnvelopeKey* firstKey() { return first_; }
    uint64_t keyCount() const { return keyCount_; }
    size_t keyCapacity() const { return pool_.blockCount(); }

    // "ENVL", layout in Envelope::describe.
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    template <class Self, class Ar> static bool describe(Self& self, Ar& ar);

private:
    void initialise(size_t capacity);
    // Forgets every key (the pool is left as it is).
    void dropKeys();
    bool expandArena();
    // Links `key` before `after` (null: at the end) and keeps the order
    // array and the count of descending pairs.
    void link(EnvelopeKey* key, EnvelopeKey* after);
    // Links a key taken from the pool after the last key and counts it: what
    // addKey does with keys that come sorted by time (NaN times first).
    void append(EnvelopeKey* key);
    template <class Ar> bool readKeysInPlace(Ar& ar, size_t count);
    template <class Ar> bool readKeysSorted(Ar& ar, uint64_t count);
    // The factors that bring the neighbours' spans to a segment's span in
    // the tangents: out = (t1 - t0) / (t1 - tPrev), in = (t1 - t0) / (tNext
    // - t0), 1 without that neighbour. They depend on times alone, which
    // never change through a key pointer, so the order array keeps them.
    struct Scales {
        double out;
        double in;
    };
    // A key in the order array, with its time and the scales of the segment
    // it starts beside it.
    struct Slot {
        double time;
        EnvelopeKey* key;
        Scales scales;
    };
    // The keys around the segment holding `time` (within the key range):
    // k0 starts it, k1 ends it (null past the last key), prev and next are
    // their outer neighbours (null at the ends); the segment's scales when
    // it was found in the order array, else null.
    struct Segment {
        const EnvelopeKey* prev;
        const EnvelopeKey* k0;
        const EnvelopeKey* k1;
        const EnvelopeKey* next;
        const Scales* scales;
    };
    Segment segmentAt(double time) const;
    // The slot of the k0 segmentAt gives, found in order_ (ascending times only).
    size_t slotBefore(double time) const;
    std::vector<Slot>::iterator slotOf(const EnvelopeKey* key);
    double segmentValue(const Segment& segment, double time) const;
    static Scales walkedScales(const Segment& segment);
    // The scales of the segment starting at slot i, from the slots' times.
    Scales scalesAt(size_t i) const;
    // Recomputes the scales a slot inserted or erased at `changed` touches.
    void rescale(size_t changed);
    // Sets slotsPerTime_ from the first and last slots.
    void respan();

    EnvelopeKey* first_ = nullptr;
    EnvelopeKey* last_ = nullptr;
    // The keys in list order, each with its time and scales beside it (the
    // bisection reads one array), while there are more than linearSearchKeys;
    // else empty.
    std::vector<Slot> order_;
    // Slots per unit of time over the order array (0 when its times span
    // nothing): where the search for a time starts.
    double slotsPerTime_ = 0;
    // Neighbouring keys whose times do not ascend (NaN times included):
    // bisection needs none.
    uint64_t unorderedPairs_ = 0;
    EnvelopeBehavior preBehavior_ = EnvelopeBehavior::Constant;
    EnvelopeBehavior postBehavior_ = EnvelopeBehavior::Constant;
    BlockPool pool_;
    uint64_t keyCount_ = 0;
};

} // namespace tyx::math
