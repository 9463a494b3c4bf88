#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "core/Log.h"
#include "core/Ref.h"
#include "io/Field.h"
#include "math/Envelope.h"
#include "support/TempDir.h"

namespace tyx::math {
namespace {

using core::Ref;

EnvelopeKey key(double time, double value, KeyShape shape = KeyShape::Linear, std::initializer_list<double> params = {}) {
    EnvelopeKey k;
    k.time = time;
    k.value = value;
    k.shape = shape;
    int i = 0;
    for (double p : params) k.param[i++] = p;
    return k;
}

Ref<Envelope> envelope(std::initializer_list<EnvelopeKey> keys, EnvelopeBehavior pre = EnvelopeBehavior::Constant,
                       EnvelopeBehavior post = EnvelopeBehavior::Constant) {
    Ref<Envelope> e(Envelope::create());
    e->setPreBehavior(pre);
    e->setPostBehavior(post);
    for (const EnvelopeKey& k : keys) EXPECT_NE(e->addKey(k), nullptr);
    return e;
}

TEST(Envelope, EmptyAndSingleKey) {
    Ref<Envelope> empty(Envelope::create());
    EXPECT_EQ(empty->evaluate(-5), 0);
    EXPECT_EQ(empty->evaluate(7), 0);
    Ref<Envelope> one = envelope({key(2, 4.5)}, EnvelopeBehavior::Reset, EnvelopeBehavior::Reset);
    for (double t : {-10.0, 2.0, 99.0}) EXPECT_EQ(one->evaluate(t), 4.5);
}

TEST(Envelope, KeysAreKeptInTimeOrderAndEqualTimesKeepInsertionOrder) {
    Ref<Envelope> e = envelope({key(3, 30), key(1, 10), key(2, 20), key(2, 21)});
    std::vector<double> values;
    for (const EnvelopeKey* k = e->firstKey(); k; k = k->next) values.push_back(k->value);
    EXPECT_EQ(values, (std::vector<double>{10, 20, 21, 30}));
    EXPECT_EQ(e->lastKey()->value, 30);
    EXPECT_EQ(e->evaluate(2), 20); // the earlier of the two keys at t = 2
}

TEST(Envelope, SegmentShapes) {
    struct Case {
        const char* what;
        Ref<Envelope> e;
        double time;
        double expected;
    };
    const Case cases[] = {
        {"linear midpoint", envelope({key(0, 0), key(2, 10)}), 0.5, 2.5},
        {"step holds the start value", envelope({key(0, 3), key(2, 10, KeyShape::Step)}), 1.9, 3},
        // Hermite without neighbours: tangents unscaled; h1=h2=0.5, h3=0.125, h4=-0.125.
        {"hermite", envelope({key(0, 0, KeyShape::Hermite, {0, 2}), key(1, 1, KeyShape::Hermite, {0, 0})}), 0.5, 0.75},
        // TCB with zero parameters is Catmull-Rom: tangents 1 (k0) and 0 (k1).
        {"tcb", envelope({key(0, 0, KeyShape::Tcb), key(1, 1, KeyShape::Tcb), key(2, 0, KeyShape::Tcb)}), 0.5, 0.625},
        // Bezier with x(s) = s and y(s) = 2s^2 - s^3.
        {"bezier", envelope({key(0, 0, KeyShape::Bezier, {0, 0, 1.0 / 3, 0}), key(1, 1, KeyShape::Bezier, {-1.0 / 3})}),
         0.3, 2 * 0.09 - 0.027},
        {"exact key time", envelope({key(0, 0), key(1, 7, KeyShape::Tcb), key(2, 0)}), 1, 7},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.e->evaluate(c.time), c.expected, 1e-4) << c.what;
}

TEST(Envelope, Behaviors) {
    using B = EnvelopeBehavior;
    struct Case {
        const char* what;
        Ref<Envelope> e;
        double time;
        double expected;
    };
    const Case cases[] = {
        {"reset before", envelope({key(1, 5), key(2, 6)}, B::Reset, B::Reset), 0, 0},
        {"constant after", envelope({key(1, 5), key(2, 6)}), 9, 6},
        {"repeat after", envelope({key(0, 0), key(2, 20)}, B::Repeat, B::Repeat), 5, 10},
        {"repeat before", envelope({key(0, 0), key(2, 20)}, B::Repeat, B::Repeat), -1.5, 5},
        // Keys at 1 and 3: 3.5 wraps to 1.5, odd period mirrors to 2.5.
        {"oscillate after", envelope({key(1, 10), key(3, 30)}, B::Oscillate, B::Oscillate), 3.5, 25},
        // 0.5 wraps to 2.5, period -1 mirrors to 1.5.
        {"oscillate before", envelope({key(1, 10), key(3, 30)}, B::Oscillate, B::Oscillate), 0.5, 15},
        // 5.5 wraps to 1.5 in period 2: not mirrored.
        {"oscillate even period", envelope({key(1, 10), key(3, 30)}, B::Oscillate, B::Oscillate), 5.5, 15},
        {"offset after", envelope({key(0, 0), key(1, 10)}, B::Offset, B::Offset), 2.5, 25},
        {"offset before", envelope({key(0, 0), key(1, 10)}, B::Offset, B::Offset), -0.5, -5},
        {"offset on a key", envelope({key(0, 0), key(1, 10)}, B::Offset, B::Offset), 2, 20},
        {"linear after", envelope({key(0, 0), key(1, 10)}, B::Linear, B::Linear), 3, 30},
        {"linear before", envelope({key(0, 0), key(1, 10)}, B::Linear, B::Linear), -1, -10},
        {"zero range repeat", envelope({key(1, 4), key(1, 8)}, B::Repeat, B::Repeat), 5, 4},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.e->evaluate(c.time), c.expected, 1e-9) << c.what;
}

TEST(Envelope, NonMonotonicBezierEnds) {
    // Handles far outside the segment make x(s) fold back on itself.
    Ref<Envelope> e = envelope({key(0, 0, KeyShape::Bezier, {0, 5, 40, 0}), key(1, 1, KeyShape::Bezier, {-40, 0})});
    for (double t = 0.05; t < 1; t += 0.1) EXPECT_TRUE(std::isfinite(e->evaluate(t))) << t;
}

TEST(Envelope, EightyFirstKeyGrowsThePoolAndLogs) {
    test::TempDir dir;
    core::Log::instance().open(dir.file("demo.log"));
    Ref<Envelope> e(Envelope::create());
    EXPECT_EQ(e->keyCapacity(), 80u);
    for (int i = 80; i >= 0; --i) ASSERT_NE(e->addKey(key(i, i * 2)), nullptr);
    core::Log::instance().close();
    EXPECT_EQ(e->keyCount(), 81u);
    EXPECT_EQ(e->keyCapacity(), 160u);
    EXPECT_EQ(test::readFile(dir.file("demo.log")), "Envelope::expandArena() from 80 to 160\n");
    int expected = 0;
    for (const EnvelopeKey* k = e->firstKey(); k; k = k->next, ++expected) EXPECT_EQ(k->time, expected);
    EXPECT_EQ(expected, 81);
    EXPECT_DOUBLE_EQ(e->evaluate(40.5), 81);
}

TEST(Envelope, RemoveAndClear) {
    Ref<Envelope> e = envelope({key(0, 0), key(1, 10), key(2, 0)}, EnvelopeBehavior::Repeat);
    e->removeKey(e->firstKey()->next);
    EXPECT_EQ(e->keyCount(), 2u);
    EXPECT_DOUBLE_EQ(e->evaluate(1), 0);
    e->removeKey(e->firstKey());
    EXPECT_EQ(e->firstKey(), e->lastKey());
    e->clear();
    EXPECT_EQ(e->keyCount(), 0u);
    EXPECT_EQ(e->preBehavior(), EnvelopeBehavior::Repeat);
    EXPECT_NE(e->addKey(key(5, 1)), nullptr);
}

TEST(Envelope, CopyIsIndependent) {
    Ref<Envelope> e = envelope({key(0, 0), key(1, 10)}, EnvelopeBehavior::Offset, EnvelopeBehavior::Linear);
    Ref<Envelope> copy(Envelope::copyEnvelope(*e));
    e->clear();
    EXPECT_EQ(copy->keyCount(), 2u);
    EXPECT_EQ(copy->preBehavior(), EnvelopeBehavior::Offset);
    EXPECT_EQ(copy->postBehavior(), EnvelopeBehavior::Linear);
    EXPECT_DOUBLE_EQ(copy->evaluate(0.5), 5);
}

std::string writeEnvelope(const Envelope& e) {
    std::ostringstream out;
    EXPECT_TRUE(e.writeToStream(out));
    return out.str();
}

TEST(Envelope, StreamRoundTripAndLayout) {
    EnvelopeKey a = key(0.5, 1.5, KeyShape::Bezier, {1, 2, 3, 4});
    a.spare = 0x1122334455667788ull;
    Ref<Envelope> e = envelope({a, key(2, -1, KeyShape::Tcb, {0.1, 0.2, 0.3})}, EnvelopeBehavior::Repeat,
                               EnvelopeBehavior::Oscillate);
    const std::string bytes = writeEnvelope(*e);
    ASSERT_EQ(bytes.size(), 6u + 24u + 2 * 88u);
    EXPECT_EQ(bytes.substr(0, 6), std::string("ENVL\x02\x01", 6));
    // The first three parameters are stored twice.
    double first = 0, repeated = 0;
    std::memcpy(&first, bytes.data() + 30 + 24, 8);
    std::memcpy(&repeated, bytes.data() + 30 + 48, 8);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(repeated, 1);

    std::istringstream in(bytes);
    Ref<Envelope> back(new Envelope);
    ASSERT_TRUE(back->readFromStream(in));
    EXPECT_EQ(writeEnvelope(*back), bytes);
    EXPECT_EQ(back->firstKey()->spare, a.spare);
    EXPECT_EQ(back->preBehavior(), EnvelopeBehavior::Repeat);
    EXPECT_EQ(back->postBehavior(), EnvelopeBehavior::Oscillate);
}

// A file may hold its keys in any order: they load sorted by time, keys of
// equal time in file order.
TEST(Envelope, KeysOutOfOrderInAStreamLoadSorted) {
    Ref<Envelope> e = envelope({key(0, 0), key(1, 10), key(2, 20), key(2, 21), key(3, 30)});
    const std::string bytes = writeEnvelope(*e);
    constexpr size_t head = 30, record = 88;
    ASSERT_EQ(bytes.size(), head + 5 * record);
    auto at = [&](size_t i) { return bytes.substr(head + i * record, record); };
    // In the file: 30, 21, 0, 20, 10.
    const std::string shuffled = bytes.substr(0, head) + at(4) + at(3) + at(0) + at(2) + at(1);
    std::istringstream in(shuffled);
    Ref<Envelope> back(new Envelope);
    ASSERT_TRUE(back->readFromStream(in));
    std::vector<double> values;
    for (const EnvelopeKey* k = back->firstKey(); k; k = k->next)
        values.push_back(k->value);
    EXPECT_EQ(values, (std::vector<double>{0, 10, 21, 20, 30}));
    EXPECT_EQ(back->lastKey()->value, 30);
    EXPECT_EQ(back->evaluate(1.5), 15.5); // from 10 at t = 1 to 21 at t = 2
}

// The keys of a stream in file order, as bytes of an envelope of that order
// (addKey would sort them, so the records are laid down one by one).
std::string envelopeBytes(const std::vector<EnvelopeKey>& keys) {
    Ref<Envelope> one = envelope({key(0, 0)});
    const std::string head = writeEnvelope(*one).substr(0, 30);
    std::string bytes = head;
    const uint64_t count = keys.size();
    bytes.replace(6, 8, reinterpret_cast<const char*>(&count), 8);
    for (const EnvelopeKey& k : keys) {
        Ref<Envelope> single = envelope({k});
        bytes += writeEnvelope(*single).substr(30);
    }
    return bytes;
}

// Short envelopes are read straight into the pool, long ones collected and
// sorted first: both give the keys in time order, equal times (NaN counted
// as the earliest) in file order, on seeded shuffles with ties and NaNs.
TEST(Envelope, StreamKeysLoadInTimeOrderWhateverTheirNumber) {
    std::mt19937 random(23);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const size_t count : {size_t(1), size_t(3), size_t(9), size_t(64), size_t(65), size_t(300)}) {
        std::vector<EnvelopeKey> keys;
        std::uniform_int_distribution<int> time(0, int(count / 2));
        for (size_t i = 0; i < count; ++i)
            keys.push_back(key(random() % 17 == 0 ? nan : double(time(random)), double(i)));
        // Reference order: each key goes after every key not later than it.
        auto rank = [](double t) { return std::isnan(t) ? -std::numeric_limits<double>::infinity() : t; };
        std::vector<double> expected;
        std::vector<double> expectedRanks;
        for (const EnvelopeKey& k : keys) {
            size_t at = expectedRanks.size();
            while (at > 0 && expectedRanks[at - 1] > rank(k.time))
                --at;
            expected.insert(expected.begin() + std::ptrdiff_t(at), k.value);
            expectedRanks.insert(expectedRanks.begin() + std::ptrdiff_t(at), rank(k.time));
        }
        std::istringstream in(envelopeBytes(keys));
        Ref<Envelope> back(new Envelope);
        ASSERT_TRUE(back->readFromStream(in)) << count;
        std::vector<double> values;
        for (const EnvelopeKey* k = back->firstKey(); k; k = k->next)
            values.push_back(k->value);
        EXPECT_EQ(values, expected) << count;
        EXPECT_EQ(back->keyCount(), count);
        EXPECT_EQ(back->lastKey()->value, expected.back()) << count;
    }
}

// A read cut inside the keys leaves an empty envelope that takes keys again,
// on both sides of the in-place limit.
TEST(Envelope, ACutReadLeavesNoKeys) {
    for (const size_t count : {size_t(2), size_t(64), size_t(65)}) {
        std::vector<EnvelopeKey> keys;
        for (size_t i = 0; i < count; ++i)
            keys.push_back(key(double(i), double(i)));
        const std::string bytes = envelopeBytes(keys);
        std::istringstream in(bytes.substr(0, bytes.size() - 40));
        Ref<Envelope> back(new Envelope);
        EXPECT_FALSE(back->readFromStream(in)) << count;
        EXPECT_EQ(back->keyCount(), 0u) << count;
        EXPECT_EQ(back->firstKey(), nullptr) << count;
        ASSERT_NE(back->addKey(key(1, 5)), nullptr) << count;
        EXPECT_EQ(back->evaluate(3), 5) << count;
    }
}

std::string withVersion(std::string bytes, uint8_t minor) {
    bytes[4] = char(minor);
    return bytes;
}

TEST(Envelope, Version11RenumbersShapes) {
    Ref<Envelope> e = envelope({key(0, 0, KeyShape::Tcb), key(1, 1, KeyShape::Linear), key(2, 2, KeyShape::Hermite2)});
    std::istringstream in(withVersion(writeEnvelope(*e), 1));
    Ref<Envelope> back(new Envelope);
    ASSERT_TRUE(back->readFromStream(in));
    const EnvelopeKey* k = back->firstKey();
    EXPECT_EQ(k->shape, KeyShape::Tcb);
    EXPECT_EQ(k->next->shape, KeyShape::Hermite);      // 2 -> 1
    EXPECT_EQ(k->next->next->shape, KeyShape::Bezier); // 5 -> 4
}

TEST(Envelope, Version10IsRejected) {
    test::TempDir dir;
    core::Log::instance().open(dir.file("demo.log"));
    Ref<Envelope> e = envelope({key(0, 0)}, EnvelopeBehavior::Repeat);
    std::istringstream in(withVersion(writeEnvelope(*e), 0));
    Ref<Envelope> back(new Envelope);
    EXPECT_FALSE(back->readFromStream(in));
    core::Log::instance().close();
    EXPECT_EQ(back->keyCount(), 0u);
    EXPECT_EQ(back->preBehavior(), EnvelopeBehavior::Constant);
    EXPECT_EQ(test::readFile(dir.file("demo.log")), "Envelope: Wrong Header version -> ENVL v1.0 (0)\n");
}

TEST(Envelope, TruncatedStreamsFail) {
    Ref<Envelope> e = envelope({key(0, 0), key(1, 1)});
    const std::string bytes = writeEnvelope(*e);
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::istringstream in(bytes.substr(0, n));
        Ref<Envelope> back(new Envelope);
        EXPECT_FALSE(back->readFromStream(in)) << n;
    }
    // A key count far beyond the data fails at the first missing key.
    std::string huge = bytes;
    huge[6 + 7] = 0x10;
    std::istringstream in(huge);
    Ref<Envelope> back(new Envelope);
    EXPECT_FALSE(back->readFromStream(in));
}

// The value at `time` of the segment of `keys` (in time order) that holds
// it, from an envelope of that segment's keys and their neighbours alone:
// at most four keys, evaluated by walking from the first.
double segmentReference(const std::vector<EnvelopeKey>& keys, double time) {
    size_t i = 0;
    while (i + 1 < keys.size() && time > keys[i + 1].time) ++i;
    Ref<Envelope> part(Envelope::create());
    for (size_t j = i == 0 ? 0 : i - 1; j < std::min(keys.size(), i + 3); ++j) part->addKey(keys[j]);
    return part->evaluate(time);
}

// Beyond a few keys the segment is found by search in an array: every
// shape, times on, between and just around the keys, equal key times, keys
// added out of order, and the array kept through removals.
class EnvelopeSearch : public testing::TestWithParam<bool> {};

TEST_P(EnvelopeSearch, ManyKeysFindTheSameSegmentAsAWalk) {
    // Keys nearly even in time, or crowded towards the start (the search
    // starts where a time falls proportionally and must walk far from there).
    const bool crowded = GetParam();
    const KeyShape shapes[] = {KeyShape::Tcb, KeyShape::Hermite, KeyShape::Linear, KeyShape::Step, KeyShape::Bezier};
    std::vector<EnvelopeKey> keys;
    for (int i = 0; i < 300; ++i) {
        const double even = i * 0.5 + (i % 7) * 0.03;
        const double time = i == 150 ? keys.back().time : crowded ? std::pow(even, 4) * 1e-6 : even; // one repeated
        keys.push_back(key(time, std::sin(i * 0.37) * 10, shapes[i % 5], {0.1, 0.2, 0.05, 0.3}));
    }
    Ref<Envelope> e(Envelope::create());
    // Out of order: odd keys backwards, then even keys backwards (key 149
    // before key 150, which shares its time).
    for (size_t parity : {1, 0})
        for (size_t i = keys.size(); i-- > 0;) {
            if (i % 2 != parity) continue;
            ASSERT_NE(e->addKey(keys[i]), nullptr);
        }
    for (int step = 0; step <= 3000; ++step) {
        const double t = keys.front().time + step * (keys.back().time - keys.front().time) / 3000.0;
        ASSERT_EQ(e->evaluate(t), segmentReference(keys, t)) << t;
    }
    for (size_t i = 1; i + 1 < keys.size(); i += 37) {
        for (double t : {keys[i].time, std::nextafter(keys[i].time, -1e9), std::nextafter(keys[i].time, 1e9)})
            ASSERT_EQ(e->evaluate(t), segmentReference(keys, t)) << t;
    }
    // Every other key removed, then all but a few: the order stays right.
    std::vector<EnvelopeKey> kept;
    EnvelopeKey* k = e->firstKey();
    for (size_t i = 0; k; ++i) {
        EnvelopeKey* next = k->next;
        if (i % 2) e->removeKey(k);
        else kept.push_back(keys[i]);
        k = next;
    }
    for (int step = 0; step <= 500; ++step) {
        const double t = kept.front().time + step * (kept.back().time - kept.front().time) / 500.0;
        ASSERT_EQ(e->evaluate(t), segmentReference(kept, t)) << t;
    }
    while (e->keyCount() > 3) e->removeKey(e->firstKey()->next);
    kept = {kept.front(), kept[kept.size() - 2], kept.back()};
    for (int step = 0; step <= 100; ++step) {
        const double t = kept.front().time + step * (kept.back().time - kept.front().time) / 100.0;
        ASSERT_EQ(e->evaluate(t), segmentReference(kept, t)) << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, EnvelopeSearch, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Crowded" : "Even"; });

// A NaN key time breaks the order bisection needs: such an envelope is
// walked as before, and recovers bisection once the key is gone.
TEST(Envelope, NaNKeyTimesFallBackToTheWalk) {
    Ref<Envelope> e(Envelope::create());
    std::vector<EnvelopeKey> keys;
    for (int i = 0; i < 20; ++i) keys.push_back(key(i, i * i));
    for (const EnvelopeKey& k : keys) e->addKey(k);
    EnvelopeKey* nan = e->addKey(key(std::numeric_limits<double>::quiet_NaN(), 1000));
    // Added with a NaN time, the key goes to the end of the list.
    EXPECT_EQ(e->lastKey(), nan);
    EXPECT_DOUBLE_EQ(e->evaluate(5.5), 30.5);
    e->removeKey(nan);
    for (double t : {0.25, 5.5, 18.75}) EXPECT_EQ(e->evaluate(t), segmentReference(keys, t)) << t;
}

// The order array keeps each segment's tangent scales (they depend on key
// times alone); values and parameters changed through a key pointer, and
// keys added or removed beside a segment, must show in the next evaluation.
TEST(Envelope, ManyKeyTangentsFollowEditedKeys) {
    std::vector<EnvelopeKey> keys;
    for (int i = 0; i < 40; ++i)
        keys.push_back(key(i * 1.5 + (i % 3) * 0.2, std::cos(i * 0.7) * 5, i % 2 ? KeyShape::Tcb : KeyShape::Hermite,
                           {0.3, -0.2, 0.1, 0.4}));
    Ref<Envelope> e(Envelope::create());
    for (const EnvelopeKey& k : keys) ASSERT_NE(e->addKey(k), nullptr);
    auto expectMatch = [&](const char* what) {
        for (int step = 0; step <= 400; ++step) {
            const double t = keys.front().time + step * (keys.back().time - keys.front().time) / 400.0;
            ASSERT_EQ(e->evaluate(t), segmentReference(keys, t)) << what << " at " << t;
        }
    };
    expectMatch("as added");
    EnvelopeKey* k = e->firstKey();
    for (int i = 0; i < 20; ++i) k = k->next;
    k->value = keys[20].value = 42;
    k->param[1] = keys[20].param[1] = -3;
    k->param[0] = keys[20].param[0] = 0.9;
    expectMatch("edited through a pointer");
    e->removeKey(k);
    keys.erase(keys.begin() + 20);
    expectMatch("key removed");
    const EnvelopeKey inserted = key((keys[10].time + keys[11].time) / 2, -8, KeyShape::Tcb, {0, 0.5, -0.5});
    ASSERT_NE(e->addKey(inserted), nullptr);
    keys.insert(keys.begin() + 11, inserted);
    expectMatch("key inserted");
}

// A read sizes the pool to the keys it read, not to a fixed 80 nor to the
// count the stream claims.
TEST(Envelope, AReadSizesThePoolToTheKeysRead) {
    for (int count : {0, 1, 2, 9, 200}) {
        Ref<Envelope> e(Envelope::create());
        for (int i = 0; i < count; ++i) e->addKey(key(i, i));
        std::istringstream in(writeEnvelope(*e));
        Ref<Envelope> back(new Envelope);
        ASSERT_TRUE(back->readFromStream(in)) << count;
        EXPECT_EQ(back->keyCount(), uint64_t(count));
        EXPECT_EQ(back->keyCapacity(), size_t(count));
        if (count > 1) {
            EXPECT_DOUBLE_EQ(back->evaluate(count - 1.5), count - 1.5);
        }
        // A key added later still finds room.
        ASSERT_NE(back->addKey(key(-1, 7)), nullptr);
        EXPECT_EQ(back->evaluate(-1), 7);
    }
}

} // namespace
} // namespace tyx::math
