#include "math/Envelope.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <limits>
#include <new>
#include <ostream>
#include <vector>

#include "core/Factory.h"
#include "core/Log.h"
#include "io/Archive.h"

namespace tyx::math {

class EnvelopeCreator final : public core::CreatorFor<Envelope> {};
static EnvelopeCreator envelopeCreator;

namespace {

constexpr io::ChunkHeader envelopeHeader("ENVL", 1, 2);
constexpr double equalEpsilon = 1e-20;
constexpr double bezierEpsilon = 0.00001;
constexpr int bezierMaxSteps = 256;

bool equal(double a, double b) { return std::fabs(a - b) < equalEpsilon; }

// 1 when both keys exist and a's time is not at or below b's (NaN included).
uint64_t descending(const EnvelopeKey* a, const EnvelopeKey* b) { return a && b && !(a->time <= b->time) ? 1 : 0; }

// Envelopes of up to this many keys read them straight into the pool.
constexpr size_t inPlaceKeys = 64;
// Longer ones collect the keys read before they are added; this many are
// made room for up front, the rest as they arrive.
constexpr uint64_t readReserve = 64;
// Keys whose room the reader keeps between envelopes.
constexpr size_t scratchKeep = 1024;

// Order of keys read from a stream: by time, NaN times first (a sort needs a
// strict weak order; NaN compares false with everything).
inline double timeRank(double time) { return std::isnan(time) ? -std::numeric_limits<double>::infinity() : time; }
inline bool earlierKey(const EnvelopeKey* a, const EnvelopeKey* b) { return timeRank(a->time) < timeRank(b->time); }

// Tangent leaving k0 on the segment k0 -> k1, chosen by k0's shape; `prev`
// is k0's predecessor (null for the first key), `scale` the segment's
// outgoing scale (Envelope::Scales). The neighbours and scales come from the
// caller, which has them from the order array without walking the links.
inline double outgoingTangent(const EnvelopeKey* prev, const EnvelopeKey& k0, const EnvelopeKey& k1, double scale) {
    const double dv = k1.value - k0.value;
    switch (k0.shape) {
    case KeyShape::Tcb: {
        const double t = k0.tension(), c = k0.continuity(), b = k0.bias();
        const double a = (1 - t) * (1 + c) * (1 + b);
        const double d = (1 - t) * (1 - c) * (1 - b);
        return prev ? scale * (a * (k0.value - prev->value) + d * dv) : d * dv;
    }
    case KeyShape::Linear: return prev ? scale * (k0.value - prev->value + dv) : dv;
    case KeyShape::Hermite:
    case KeyShape::Hermite2: return k0.param[1] * scale;
    case KeyShape::Bezier: {
        const double base = (k1.time - k0.time) * k0.param[3];
        return std::fabs(k0.param[2]) < bezierEpsilon ? base * 100000.0 : base / k0.param[2];
    }
    default: return 0;
    }
}

// Tangent arriving at k1 on the segment k0 -> k1, chosen by k1's shape;
// `next` is k1's successor (null for the last key), `scale` the segment's
// incoming scale.
inline double incomingTangent(const EnvelopeKey& k0, const EnvelopeKey& k1, const EnvelopeKey* next, double scale) {
    const double dv = k1.value - k0.value;
    switch (k1.shape) {
    case KeyShape::Tcb: {
        const double t = k1.tension(), c = k1.continuity(), b = k1.bias();
        const double a = (1 - t) * (1 - c) * (1 + b);
        const double d = (1 - t) * (1 + c) * (1 - b);
        return next ? scale * (d * (next->value - k1.value) + a * dv) : a * dv;
    }
    case KeyShape::Linear: return next ? scale * (next->value - k1.value + dv) : dv;
    case KeyShape::Hermite:
    case KeyShape::Hermite2: return k1.param[0] * scale;
    case KeyShape::Bezier: {
        const double base = (k1.time - k0.time) * k1.param[1];
        return std::fabs(k1.param[0]) < bezierEpsilon ? base * 100000.0 : base / k1.param[0];
    }
    default: return 0;
    }
}

// p(s) of a cubic Bezier coordinate, in power form.
double bezierCoordinate(double p0, double p1, double p2, double p3, double s) {
    const double c = 3 * (p1 - p0);
    const double b = 3 * (p2 - p1) - c;
    const double a = p3 - p0 - c - b;
    return ((a * s + b) * s + c) * s + p0;
}

double bezierValue(const EnvelopeKey& k0, const EnvelopeKey& k1, double time) {
    const double t0 = k0.time, t1 = k1.time;
    const bool bezier0 = k0.shape == KeyShape::Bezier;
    const double x1 = bezier0 ? t0 + k0.param[2] : t0 + (t1 - t0) / 3;
    const double x2 = t1 + k1.param[0];
    const double y1 = bezier0 ? k0.value + k0.param[1] : k0.value + k0.param[0] / 3;
    const double y2 = k1.value + k1.param[0];
    auto x = [&](double s) { return bezierCoordinate(t0, x1, x2, t1, s); };

    // Bisection on x(s) = time; x need not be monotonic, so the step count is bounded.
    double s = 0.5;
    double xs = x(s);
    if (std::fabs(time - xs) >= bezierEpsilon) {
        double lo = xs > time ? 0.0 : 0.5;
        double hi = xs > time ? 0.5 : 1.0;
        for (int steps = 1;; ++steps) {
            s = (lo + hi) * 0.5;
            if (steps > bezierMaxSteps) break;
            xs = x(s);
            if (std::fabs(time - xs) < bezierEpsilon) break;
            (xs > time ? hi : lo) = s;
        }
    }
    return bezierCoordinate(k0.value, y1, y2, k1.value, s);
}

// The per-key fields, shared by reading and writing. The tension, continuity
// and bias are stored before the four parameters and repeat their first
// three; the reader keeps the four-parameter values.
template <class Ar, class Key> bool keyFields(Ar& ar, Key& key) {
    double tcb[3] = {key.param[0], key.param[1], key.param[2]};
    uint64_t shape = uint64_t(key.shape);
    if (!ar(key.value, key.time, shape, tcb[0], tcb[1], tcb[2])) return false;
    if (!ar(key.param[0], key.param[1], key.param[2], key.param[3], key.spare)) return false;
    if constexpr (Ar::reading) key.shape = KeyShape(shape);
    return true;
}

} // namespace

Envelope::Envelope() : pool_(sizeof(EnvelopeKey)) {}

Envelope::~Envelope() = default;

Envelope* Envelope::create(size_t expectedKeys) {
    auto* envelope = new Envelope();
    envelope->initialise(std::max(expectedKeys, initialKeyCapacity));
    return envelope;
}

Envelope* Envelope::copyEnvelope(const Envelope& source) {
    Envelope* copy = create(source.keyCount_);
    copy->preBehavior_ = source.preBehavior_;
    copy->postBehavior_ = source.postBehavior_;
    for (const EnvelopeKey* key = source.first_; key; key = key->next)
        copy->addKey(*key);
    return copy;
}

void Envelope::initialise(size_t capacity) {
    pool_.reserve(capacity);
    dropKeys();
    preBehavior_ = postBehavior_ = EnvelopeBehavior::Constant;
}

void Envelope::dropKeys() {
    first_ = last_ = nullptr;
    keyCount_ = 0;
    order_.clear();
    unorderedPairs_ = 0;
}

void Envelope::clear() {
    pool_.reset();
    dropKeys();
}

bool Envelope::expandArena() {
    // An envelope made by the factory has no pool until its first key.
    if (pool_.blockCount() == 0) {
        pool_.reserve(initialKeyCapacity);
        return pool_.hasFree();
    }
    std::vector<EnvelopeKey> saved;
    saved.reserve(keyCount_);
    for (const EnvelopeKey* key = first_; key; key = key->next)
        saved.push_back(*key);
    const uint64_t count = keyCount_;
    pool_.reserve(size_t(count) * 2);
    dropKeys();
    for (const EnvelopeKey& key : saved)
        if (!addKey(key)) return false;
    core::Log::instance().print("Envelope::expandArena() from %u to %u", unsigned(count), unsigned(count * 2));
    return true;
}

EnvelopeKey* Envelope::addKey(const EnvelopeKey& source) {
    if (!pool_.hasFree() && !expandArena()) return nullptr;
    void* block = pool_.allocate();
    if (!block) return nullptr;
    auto* key = new (block) EnvelopeKey(source);
    key->prev = key->next = nullptr;
    ++keyCount_;
    // The walk starts at the end: keys added in time order (a load, a copy,
    // the pool's growth) each take constant time.
    EnvelopeKey* before = last_;
    while (before && before->time > key->time)
        before = before->prev;
    link(key, before ? before->next : first_);
    return key;
}

void Envelope::append(EnvelopeKey* key) {
    ++keyCount_;
    link(key, nullptr);
}

void Envelope::link(EnvelopeKey* key, EnvelopeKey* after) {
    EnvelopeKey* before = after ? after->prev : last_;
    unorderedPairs_ += descending(before, key) + descending(key, after) - descending(before, after);
    key->prev = before;
    key->next = after;
    (before ? before->next : first_) = key;
    (after ? after->prev : last_) = key;
    if (!order_.empty()) {
        const auto at = after ? slotOf(after) : order_.end();
        const size_t index = size_t(at - order_.begin());
        order_.insert(at, Slot{key->time, key, {}});
        rescale(index);
    } else if (keyCount_ > linearSearchKeys) {
        order_.reserve(size_t(keyCount_));
        for (EnvelopeKey* k = first_; k; k = k->next)
            order_.push_back(Slot{k->time, k, {}});
        for (size_t i = 0; i < order_.size(); ++i)
            order_[i].scales = scalesAt(i);
        respan();
    }
}

Envelope::Scales Envelope::scalesAt(size_t i) const {
    // The expressions of the tangent functions, evaluated once: the same
    // doubles as when computed per call.
    const Slot* slots = order_.data();
    const size_t n = order_.size();
    if (i + 1 >= n) return Scales{1.0, 1.0};
    const double t0 = slots[i].time, t1 = slots[i + 1].time;
    return Scales{i > 0 ? (t1 - t0) / (t1 - slots[i - 1].time) : 1.0,
                  i + 2 < n ? (t1 - t0) / (slots[i + 2].time - t0) : 1.0};
}

void Envelope::rescale(size_t changed) {
    // A slot's scales read the times of the slot before it and two after.
    const size_t from = changed > 2 ? changed - 2 : 0;
    for (size_t i = from; i < std::min(order_.size(), changed + 2); ++i)
        order_[i].scales = scalesAt(i);
    respan();
}

void Envelope::respan() {
    const double span = order_.back().time - order_.front().time;
    slotsPerTime_ = span > 0 ? double(order_.size() - 1) / span : 0;
}

std::vector<Envelope::Slot>::iterator Envelope::slotOf(const EnvelopeKey* key) {
    return std::find_if(order_.begin(), order_.end(), [key](const Slot& slot) { return slot.key == key; });
}

void Envelope::removeKey(EnvelopeKey* key) {
    if (!key) return;
    EnvelopeKey* before = key->prev;
    EnvelopeKey* after = key->next;
    unorderedPairs_ += descending(before, after) - descending(before, key) - descending(key, after);
    (before ? before->next : first_) = after;
    (after ? after->prev : last_) = before;
    if (keyCount_ - 1 <= linearSearchKeys) {
        order_.clear();
    } else if (!order_.empty()) {
        const auto at = slotOf(key);
        const size_t index = size_t(at - order_.begin());
        order_.erase(at);
        rescale(index);
    }
    pool_.release(key);
    --keyCount_;
}

double Envelope::evaluate(double time) const {
    if (keyCount_ == 0 || !first_) return 0;
    if (keyCount_ == 1) return first_->value;

    const EnvelopeKey& first = *first_;
    const EnvelopeKey& last = *last_;
    const double range = last.time - first.time;
    double offset = 0;

    const bool before = time < first.time;
    const bool after = !before && time > last.time;
    if (before || after) {
        const EnvelopeBehavior behavior = before ? preBehavior_ : postBehavior_;
        switch (behavior) {
        case EnvelopeBehavior::Reset: return 0;
        case EnvelopeBehavior::Repeat:
        case EnvelopeBehavior::Oscillate:
        case EnvelopeBehavior::Offset: {
            double n = 0;
            if (std::fabs(range) < equalEpsilon) {
                time = first.time;
            } else {
                const double wrapped = time - std::floor((time - first.time) / range) * range;
                // The period number costs a second division; Repeat needs none.
                if (behavior != EnvelopeBehavior::Repeat) {
                    const double half = wrapped > time ? 0.5 : -0.5;
                    n = -std::trunc((wrapped - time) / range + half);
                }
                time = wrapped;
            }
            if (behavior == EnvelopeBehavior::Oscillate && std::fmod(n, 2.0) != 0)
                time = first.time + last.time - time;
            else if (behavior == EnvelopeBehavior::Offset)
                offset = n * (last.value - first.value);
            break;
        }
        case EnvelopeBehavior::Linear:
            if (before)
                return first.value +
                       (time - first.time) * outgoingTangent(nullptr, first, *first.next, 1.0) / (first.next->time - first.time);
            return last.value +
                   (time - last.time) * incomingTangent(*last.prev, last, nullptr, 1.0) / (last.time - last.prev->time);
        default: // Constant, and values the stream format does not define
            return before ? first.value : last.value;
        }
    }

    const Segment segment = segmentAt(time);
    const EnvelopeKey* k0 = segment.k0;
    const EnvelopeKey* k1 = segment.k1;
    if (equal(time, k0->time) || !k1) return k0->value + offset;
    if (equal(time, k1->time)) return k1->value + offset;
    return segmentValue(segment, time) + offset;
}

Envelope::Segment Envelope::segmentAt(double time) const {
    // k0 is the last key before the first later key whose time is not below
    // `time` (the first key when there is none such). From the order array
    // the four keys are read side by side rather than one link after another.
    if (!order_.empty() && unorderedPairs_ == 0) {
        const size_t i = slotBefore(time);
        const size_t n = order_.size();
        const Slot* slots = order_.data();
        return Segment{i > 0 ? slots[i - 1].key : nullptr, slots[i].key, i + 1 < n ? slots[i + 1].key : nullptr,
                       i + 2 < n ? slots[i + 2].key : nullptr, &slots[i].scales};
    }
    const EnvelopeKey* k0 = first_;
    while (k0->next && time > k0->next->time)
        k0 = k0->next;
    const EnvelopeKey* k1 = k0->next;
    return Segment{k0->prev, k0, k1, k1 ? k1->next : nullptr, nullptr};
}

size_t Envelope::slotBefore(double time) const {
    // Sought: the last slot i >= 1 whose time is below `time`, else 0.
    // Keys are mostly spread evenly in time, so the search starts where
    // `time` falls proportionally, gallops outward until the answer is
    // bracketed, and bisects the bracket: a few probes when the keys are
    // even, O(log n) whatever they are.
    const Slot* slots = order_.data();
    const size_t n = order_.size();
    const double position = (time - slots[0].time) * slotsPerTime_;
    const size_t last = n - 1;
    const size_t guess = position >= double(last) ? last : position > 0 ? size_t(position) : 0;
    auto below = [&](size_t i) { return slots[i].time < time; };
    size_t lo = guess, hi = guess; // slot lo qualifies; none from hi on does
    if (guess == 0 || below(guess)) {
        hi = lo + 1;
        for (size_t step = 1; hi < n && below(hi); step *= 2) {
            lo = hi;
            hi = std::min(n, lo + step);
        }
    } else {
        lo = hi - 1;
        for (size_t step = 1; lo > 0 && !below(lo); step *= 2) {
            hi = lo;
            lo = hi > step ? hi - step : 0;
        }
    }
    while (hi - lo > 1) {
        const size_t mid = lo + (hi - lo) / 2;
        (below(mid) ? lo : hi) = mid;
    }
    return lo;
}

Envelope::Scales Envelope::walkedScales(const Segment& segment) {
    const EnvelopeKey& k0 = *segment.k0;
    const EnvelopeKey& k1 = *segment.k1;
    return Scales{segment.prev ? (k1.time - k0.time) / (k1.time - segment.prev->time) : 1.0,
                  segment.next ? (k1.time - k0.time) / (segment.next->time - k0.time) : 1.0};
}

double Envelope::segmentValue(const Segment& segment, double time) const {
    const EnvelopeKey& k0 = *segment.k0;
    const EnvelopeKey& k1 = *segment.k1;
    const double u = (time - k0.time) / (k1.time - k0.time);
    switch (k1.shape) {
    case KeyShape::Tcb:
    case KeyShape::Hermite:
    case KeyShape::Hermite2: {
        const double u2 = u * u, u3 = u2 * u;
        const double h2 = 3 * u2 - 2 * u3;
        const double h1 = 1 - h2;
        const double h3 = u3 - 2 * u2 + u;
        const double h4 = u3 - u2;
        const Scales scales = segment.scales ? *segment.scales : walkedScales(segment);
        return h1 * k0.value + h2 * k1.value + h3 * outgoingTangent(segment.prev, k0, k1, scales.out) +
               h4 * incomingTangent(k0, k1, segment.next, scales.in);
    }
    case KeyShape::Linear: return k0.value + u * (k1.value - k0.value);
    case KeyShape::Step: return k0.value;
    case KeyShape::Bezier: return bezierValue(k0, k1, time);
    default: return 0;
    }
}

// Few keys (the usual case; the count is bounded by inPlaceKeys): read
// straight into the pool, which the count sizes, then linked in time order.
// A short read leaves no key.
template <class Ar> bool Envelope::readKeysInPlace(Ar& ar, size_t count) {
    pool_.reserve(count);
    EnvelopeKey* keys[inPlaceKeys];
    for (size_t i = 0; i < count; ++i) {
        keys[i] = new (pool_.allocate()) EnvelopeKey();
        if (!keyFields(ar, *keys[i])) {
            pool_.reset();
            return false;
        }
    }
    if (!std::is_sorted(keys, keys + count, earlierKey)) std::stable_sort(keys, keys + count, earlierKey);
    if (count > linearSearchKeys) order_.reserve(count);
    for (size_t i = 0; i < count; ++i)
        append(keys[i]);
    return true;
}

// Keys arrive one by one, so a count larger than the stream holds ends at
// the first short read; they are sorted (stably, NaN times first) before they
// are added, so loading stays O(n log n). The count is not trusted for
// storage: room for the keys grows as they are read, and the pool takes the
// number actually read. The room is kept for the next envelope unless a
// large one grew it.
template <class Ar> bool Envelope::readKeysSorted(Ar& ar, uint64_t count) {
    thread_local std::vector<EnvelopeKey> scratch;
    struct ScratchGuard {
        std::vector<EnvelopeKey>& keys;
        ~ScratchGuard() {
            if (keys.capacity() > scratchKeep) keys = {};
        }
    } guard{scratch};
    std::vector<EnvelopeKey>& keys = scratch;
    keys.clear();
    keys.reserve(size_t(std::min(count, readReserve)));
    for (uint64_t i = 0; i < count; ++i) {
        EnvelopeKey key;
        if (!keyFields(ar, key)) return false;
        keys.push_back(key);
    }
    auto earlier = [](const EnvelopeKey& a, const EnvelopeKey& b) { return earlierKey(&a, &b); };
    if (!std::is_sorted(keys.begin(), keys.end(), earlier)) std::stable_sort(keys.begin(), keys.end(), earlier);
    pool_.reserve(keys.size());
    if (keys.size() > linearSearchKeys) order_.reserve(keys.size());
    for (const EnvelopeKey& key : keys)
        if (!addKey(key)) return false;
    return true;
}

// "ENVL" (v1.1 and later): the key count, the pre and post behaviours (eight
// bytes each), then the keys in time order. Version 1.1 numbered the key
// shapes above 1 one higher; reading maps them to today's numbers.
template <class Self, class Ar> bool Envelope::describe(Self& self, Ar& ar) {
    io::ChunkHeader found = envelopeHeader;
    uint64_t count = self.keyCount_, pre = uint64_t(self.preBehavior_), post = uint64_t(self.postBehavior_);
    if (!ar.code(envelopeHeader, found) || !ar(count, pre, post)) return false;
    if constexpr (Ar::reading) {
        self.initialise(0);
        if (found.version < 0x0101) {
            core::Log::instance().print("Envelope: Wrong Header version -> %c%c%c%c v%d.%d (%d)", found.code[0],
                                        found.code[1], found.code[2], found.code[3], found.major(), found.minor(), 0);
            return false;
        }
        self.preBehavior_ = EnvelopeBehavior(pre);
        self.postBehavior_ = EnvelopeBehavior(post);
        if (!(count <= inPlaceKeys ? self.readKeysInPlace(ar, size_t(count)) : self.readKeysSorted(ar, count)))
            return false;
        if (found.version == 0x0101)
            for (EnvelopeKey* key = self.first_; key; key = key->next)
                if (uint64_t(key->shape) > 1) key->shape = KeyShape(uint64_t(key->shape) - 1);
        return true;
    } else {
        for (const EnvelopeKey* key = self.first_; key; key = key->next)
            if (!keyFields(ar, *key)) return false;
        return true;
    }
}

bool Envelope::readFromStream(std::istream& in) {
    io::Reader ar(in);
    return describe(*this, ar);
}

bool Envelope::writeToStream(std::ostream& out) const {
    io::Writer ar(out);
    return describe(*this, ar);
}

} // namespace tyx::math
