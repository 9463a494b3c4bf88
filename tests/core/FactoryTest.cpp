/*
 * Tests the object Factory's binary streaming. Objects are written as records that carry a
 * length-prefixed class name and a numeric identifier, then rebuilt by class name through
 * registered creators. Pointer records are resolved afterwards by link(). Every test keeps the
 * same order of calls: beginWrite() before writing so identifiers restart, clearLinker() before
 * reading, readFromStream() once per record, then link() to fill pointer slots and release objects
 * nobody took. TestLeaf and TestNode build graphs with owned children and pointers, and other
 * tests hand-edit byte strings to check the layout, error messages, nesting limits and unusual
 * identifiers.
 */
#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "core/Log.h"
#include "core/ObjectArchive.h"
#include "io/ChunkHeader.h"
#include "io/Field.h"
#include "support/TempDir.h"

namespace tyx::test {

// A small streamable graph: nodes own a leaf and a child node, and refer to
// shared leaves through pointer records.
struct TestLeaf : core::Object {
    int32_t value = 0;

    // One template serves both directions, so the reader and the writer cannot drift apart in
    // field order. Self is const when called from writeToStream, which is why the member is
    // reached through self rather than this.
    template <class Self, class Ar> static bool fields(Self& self, Ar& ar) {
        // The value goes out as four little-endian bytes after the chunk header; RecordLayout
        // checks that 7 appears as 07 00 00 00.
        return ar.header(io::ChunkHeader("TLEF", 1, 0)) && ar(self.value);
    }
    bool readFromStream(std::istream& in) override {
        core::ObjectReader ar(in);
        return fields(*this, ar);
    }
    bool writeToStream(std::ostream& out) const override {
        core::ObjectWriter ar(out);
        return fields(*this, ar);
    }
};

struct TestNode : core::Object {
    std::string name;
    core::Ref<TestLeaf> ownLeaf;
    core::Ref<TestNode> child;
    core::Ref<TestLeaf> shared;
    std::vector<core::Ref<TestLeaf>> refs;

    bool readFromStream(std::istream& in) override {
        core::ObjectReader ar(in);
        bool hasShared = false;
        // The read order must mirror writeToStream exactly. The presence flag comes first, and the
        // shared pointer record is only read when the flag is true, because the writer emits
        // nothing for an empty shared.
        return ar.header(io::ChunkHeader("TNOD", 1, 0)) && ar(name) && ar.owned(ownLeaf) && ar.owned(child) &&
               ar(hasShared) && (!hasShared || ar.pointer(shared)) && ar.pointers(refs);
    }
    bool writeToStream(std::ostream& out) const override {
        core::ObjectWriter ar(out);
        // bool(shared) is the presence flag that the reader checks before it reads the optional
        // pointer record.
        return ar.header(io::ChunkHeader("TNOD", 1, 0)) && ar(name) && ar.owned(ownLeaf) && ar.owned(child) &&
               ar(bool(shared)) && (!shared || ar.pointer(shared)) && ar.pointers(refs);
    }
};

// Deliberately has no creator, so writing it must fail with "not registered".
struct NotStreamed : core::Object {};

class TestLeafCreator final : public core::CreatorFor<TestLeaf> {};
class TestNodeCreator final : public core::CreatorFor<TestNode> {};
// TestLeaf must already be registered before the tests run: RegisteringAClassTwiceThrows expects a
// second registration of TestLeaf to throw.
static TestLeafCreator testLeafCreator;
static TestNodeCreator testNodeCreator;

namespace {

using core::Factory;
using core::FactoryException;
using core::Ref;

class FactoryTest : public testing::Test {
protected:
    void SetUp() override {
        // Each test logs to a fresh file in its own temporary directory, so logText() only sees
        // messages from the current test.
        core::Log::instance().open(dir.file("demo.log"));
        // Clearing the linker drops pending pointer records left by a previous test, which would
        // otherwise be resolved against this test's objects.
        Factory::instance().clearLinker();
    }
    void TearDown() override { core::Log::instance().close(); }
    std::string logText() { return readFile(dir.file("demo.log")); }

    static Ref<TestLeaf> leaf(int value) {
        Ref<TestLeaf> l(new TestLeaf);
        l->value = value;
        return l;
    }

    // root owns L1 and a child that owns L2; root points forward at L2, the
    // child points back at L1, and both leaves are listed in root.refs.
    static Ref<TestNode> makeGraph() {
        Ref<TestNode> root(new TestNode);
        root->name = "root";
        root->ownLeaf = leaf(1);
        root->child = new TestNode;
        root->child->name = "child";
        root->child->ownLeaf = leaf(2);
        // The root's pointer targets the child's leaf, whose object record is written after the
        // root's fields, so the pointer refers forward in the stream.
        root->shared = root->child->ownLeaf;
        root->child->shared = root->ownLeaf;
        // ownLeaf appears twice, so one object must fill two slots of the list after linking.
        root->refs = {root->ownLeaf, root->child->ownLeaf, root->ownLeaf};
        return root;
    }

    static std::string write(const core::Object* object) {
        std::ostringstream out;
        // beginWrite restarts identifier numbering at 1, so writing the same graph twice gives
        // byte-identical output.
        Factory::instance().beginWrite();
        Factory::instance().writeToStream(out, object);
        return out.str();
    }

    static Ref<core::Object> read(const std::string& bytes) {
        std::istringstream in(bytes);
        // The linker is cleared before reading so that link() resolves only the pointer records
        // from these bytes.
        Factory::instance().clearLinker();
        Ref<core::Object> object(Factory::instance().readFromStream(in));
        // link() fills the pointer slots queued while reading; the caller holds the returned Ref,
        // so the root survives link().
        EXPECT_TRUE(Factory::instance().link());
        return object;
    }

    TempDir dir;
};

TEST_F(FactoryTest, GraphWithForwardAndBackwardPointersRoundTrips) {
    // Comparing live counts before and after the inner scope shows that reading, linking and the
    // shared pointers leave no object alive once all Refs are gone.
    const uint64_t before = core::Object::liveCount();
    {
        const std::string bytes = write(makeGraph().get());
        Ref<TestNode> root = read(bytes).cast<TestNode>();
        ASSERT_TRUE(root);
        ASSERT_TRUE(root->child);
        EXPECT_EQ(root->name, "root");
        EXPECT_EQ(root->child->name, "child");
        EXPECT_EQ(root->ownLeaf->value, 1);
        EXPECT_EQ(root->child->ownLeaf->value, 2);
        EXPECT_EQ(root->shared.get(), root->child->ownLeaf.get()); // forward
        EXPECT_EQ(root->child->shared.get(), root->ownLeaf.get()); // backward
        ASSERT_EQ(root->refs.size(), 3u);
        EXPECT_EQ(root->refs[0].get(), root->ownLeaf.get());
        EXPECT_EQ(root->refs[1].get(), root->child->ownLeaf.get());
        EXPECT_EQ(root->refs[2].get(), root->ownLeaf.get());
        // Same graph, same bytes: identifiers do not depend on addresses.
        EXPECT_EQ(write(root.get()), bytes);
    }
    EXPECT_EQ(core::Object::liveCount(), before);
}

TEST_F(FactoryTest, RecordLayout) {
    Ref<TestLeaf> l = leaf(7);
    const std::string bytes = write(l.get());
    const std::string className = "tyx::test::TestLeaf";
    std::string expected = "FOBJ\x01\x01";
    // The class name is prefixed by its length as eight little-endian bytes: "tyx::test::TestLeaf"
    // has 19 characters, which is 0x13.
    expected += std::string("\x13\0\0\0\0\0\0\0", 8) + className;
    expected += std::string("\x01\0\0\0\0\0\0\0", 8); // first identifier of the stream
    // ChunkHeader("TLEF", 1, 0) appears as TLEF followed by 0x00 then 0x01, so the header bytes
    // run in the opposite order to the constructor arguments.
    expected += std::string("TLEF\x00\x01", 6) + std::string("\x07\0\0\0", 4);
    EXPECT_EQ(bytes, expected);
}

TEST_F(FactoryTest, PointerWithoutObjectRecordStaysEmpty) {
    Ref<TestNode> node(new TestNode);
    Ref<TestLeaf> outside = leaf(3); // referenced but never written as an object record
    node->shared = outside;
    Ref<TestNode> back = read(write(node.get())).cast<TestNode>();
    ASSERT_TRUE(back);
    // The writer emits a pointer record for the outside leaf, but no object record carries its
    // identifier, so link() leaves the slot empty instead of failing.
    EXPECT_FALSE(back->shared);
}

TEST_F(FactoryTest, PointerToAnObjectOfAnotherClassStaysEmptyAndIsLogged) {
    // The node's "shared" field expects a TestLeaf; point it at a TestNode by
    // editing the class name and identifier of the pointer record.
    Ref<TestNode> node(new TestNode);
    // Numbering follows write order: the node gets identifier 1 and its owned child gets 2, which
    // is the value patched in below.
    node->child = new TestNode;
    node->shared = leaf(5);
    std::string bytes = write(node.get());
    const std::string leafPtr =
        std::string("FPTR\x01\x01") + std::string("\x13\0\0\0\0\0\0\0", 8) + "tyx::test::TestLeaf";
    const size_t at = bytes.find(leafPtr);
    ASSERT_NE(at, std::string::npos);
    const std::string nodePtr =
        std::string("FPTR\x01\x01") + std::string("\x13\0\0\0\0\0\0\0", 8) + "tyx::test::TestNode";
    bytes.replace(at, leafPtr.size(), nodePtr);
    // The identifier follows the class name as eight little-endian bytes; setting its lowest byte
    // to 2 points the record at the child node.
    bytes[at + leafPtr.size()] = 2; // identifier 2: the child node

    Ref<TestNode> back = read(bytes).cast<TestNode>();
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->child);
    EXPECT_FALSE(back->shared);
    EXPECT_NE(logText().find("'tyx::test::TestNode' cannot fill a 'tyx::test::TestLeaf' field"), std::string::npos)
        << logText();
}

TEST_F(FactoryTest, OwnedRecordOfAnotherClassLeavesTheFieldEmpty) {
    const uint64_t before = core::Object::liveCount();
    {
        // A node whose owned child record holds a leaf instead of a node.
        std::ostringstream out;
        Factory::instance().beginWrite();
        Ref<TestNode> holder(new TestNode);
        Ref<TestLeaf> wrongChild = leaf(9);
        ASSERT_TRUE(Factory::instance().writeToStream(out, holder.get()));
        std::string bytes = out.str();
        // Body of the node: header, name, ownLeaf presence, child presence, ...
        const size_t childPresence = bytes.size() - (8 + 1 + 1);
        std::ostringstream child;
        core::ObjectWriter(child).owned(wrongChild);
        // The one presence byte is replaced by the writer's owned-leaf output, which makes the
        // node's child slot hold a leaf record.
        bytes = bytes.substr(0, childPresence) + child.str() + bytes.substr(childPresence + 1);

        Ref<TestNode> back = read(bytes).cast<TestNode>();
        ASSERT_TRUE(back);
        EXPECT_FALSE(back->child);
    }
    EXPECT_EQ(core::Object::liveCount(), before); // the stray leaf is freed
}

TEST_F(FactoryTest, ObjectsReadButNotOwnedAreFreedAtLink) {
    const uint64_t before = core::Object::liveCount();
    Ref<TestLeaf> l = leaf(4);
    const std::string bytes = write(l.get());
    // Once the Ref is released, the read copy is the only extra live object, so the counts below
    // isolate it.
    l.reset();
    std::istringstream in(bytes);
    Factory::instance().clearLinker();
    // A raw pointer taken from readFromStream is not owned by the caller; the following link()
    // frees it, which brings the live count back to before.
    core::Object* orphan = Factory::instance().readFromStream(in);
    EXPECT_NE(orphan, nullptr);
    EXPECT_EQ(core::Object::liveCount(), before + 1);
    Factory::instance().link();
    EXPECT_EQ(core::Object::liveCount(), before);
}

struct MessageCase {
    const char* what;
    std::string bytes;
    std::string message;
};

TEST_F(FactoryTest, ReadFailuresThrowWithTheirMessages) {
    const std::string leafName = std::string("\x13\0\0\0\0\0\0\0", 8) + "tyx::test::TestLeaf";
    const MessageCase cases[] = {
        {"header version 1.2", std::string("FOBJ\x02\x01", 6) + leafName,
         "tyx::core::Factory::readFromStream() wrong object type header"},
        {"stream ends in the class name", std::string("FOBJ\x01\x01", 6) + "\x05",
         "tyx::core::Factory::readFromStream() unable to read className"},
        {"empty class name", std::string("FOBJ\x01\x01", 6) + std::string(8, '\0'),
         "tyx::core::Factory::readFromStream() empty className"},
        {"unknown class", std::string("FOBJ\x01\x01", 6) + std::string("\x0a\0\0\0\0\0\0\0", 8) + "tyx::Bogus",
         "tyx::core::Factory::readFromStream() class 'tyx::Bogus' not registered"},
        {"body fails", std::string("FOBJ\x01\x01", 6) + leafName + std::string(8, '\0') + "TLEF",
         "tyx::core::Factory::readFromStream() failed to read 'tyx::test::TestLeaf' object"},
        {"class name claims 2^60 bytes",
         std::string("FOBJ\x01\x01", 6) + std::string("\0\0\0\0\0\0\0\x10", 8) + "abcdefgh",
         "tyx::core::Factory::readFromStream() unable to read className"},
    };
    for (const MessageCase& c : cases) {
        std::istringstream in(c.bytes);
        try {
            Factory::instance().readFromStream(in);
            // Reaching this line means the malformed bytes were accepted.
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const FactoryException& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.what;
        }
        // Each case may leave pending records behind, so the linker is cleared before the next
        // case.
        Factory::instance().clearLinker();
    }
}

TEST_F(FactoryTest, LinkAfterAFailedReadTouchesNothing) {
    // The child's pointer record is queued, then the child's body fails and
    // the child is destroyed: linking must not write into it.
    Ref<TestNode> node(new TestNode);
    node->child = new TestNode;
    node->child->shared = leaf(1);
    node->ownLeaf = node->child->shared;
    std::string bytes = write(node.get());
    bytes.resize(bytes.size() - 9); // cut inside the root's refs count
    std::istringstream in(bytes);
    Factory::instance().clearLinker();
    EXPECT_THROW(Factory::instance().readFromStream(in), FactoryException);
    // After a read throws, link() refuses to run and returns false, so no queued pointer slot is
    // written into an object destroyed during the failed read.
    EXPECT_FALSE(Factory::instance().link());
    EXPECT_NE(logText().find("Factory: link skipped after a failed read"), std::string::npos);
}

TEST_F(FactoryTest, WriteFailuresThrowWithTheirMessages) {
    std::ostringstream out;
    Ref<NotStreamed> unregistered(new NotStreamed);
    EXPECT_THROW(
        {
            try {
                Factory::instance().writeToStream(out, unregistered.get());
            } catch (const FactoryException& e) {
                // This message and the others checked in this test contain the compiler's type
                // name (with its "class " prefix) instead of the registered stream name.
                EXPECT_EQ(std::string(e.what()),
                          "tyx::core::Factory::writeToStream() class'class tyx::test::NotStreamed' not registered");
                throw;
            }
        },
        FactoryException);

    Ref<TestLeaf> hidden = leaf(1);
    // A registered class whose instance is marked not streamable is refused as well.
    hidden->setStreamable(false);
    try {
        Factory::instance().writeToStream(out, hidden.get());
        ADD_FAILURE();
    } catch (const FactoryException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "tyx::core::Factory::writeToStream() class'class tyx::test::TestLeaf' is not streamable");
    }
    try {
        Factory::instance().writeToStream(out, nullptr);
        ADD_FAILURE();
    } catch (const FactoryException& e) {
        EXPECT_EQ(std::string(e.what()), "tyx::core::Factory::writeToStream() null pointer object");
    }
    // With badbit already set on the stream, the very first write of the record header fails,
    // which gives the meta-data message.
    out.setstate(std::ios::badbit);
    try {
        Factory::instance().writeToStream(out, leaf(2).get());
        ADD_FAILURE();
    } catch (const FactoryException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "tyx::core::Factory::writeToStream() failed to write 'class tyx::test::TestLeaf' meta-data");
    }
}

TEST_F(FactoryTest, RegisteringAClassTwiceThrows) {
    struct AnotherCreator : core::Creator {
        core::Object* create() const override { return new TestLeaf; }
    } another;
    try {
        Factory::instance().registerCreator(typeid(TestLeaf), &another);
        ADD_FAILURE();
    } catch (const FactoryException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "tyx::core::Factory::registerCreator() 'class tyx::test::TestLeaf' already registered");
    }
    // A null creator is rejected by returning false rather than by throwing.
    EXPECT_FALSE(Factory::instance().registerCreator(typeid(NotStreamed), nullptr));
}

TEST_F(FactoryTest, PointerRecordOfAnUnknownClassThrows) {
    std::string bytes =
        std::string("FPTR\x01\x01", 6) + std::string("\x0a\0\0\0\0\0\0\0", 8) + "tyx::Bogus" + std::string(8, '\0');
    std::istringstream in(bytes);
    Ref<TestLeaf> slot;
    try {
        Factory::instance().readPointerFromStream(in, slot);
        ADD_FAILURE();
    } catch (const FactoryException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "tyx::core::Factory::readPointerFromStream() class 'tyx::Bogus' not registered");
    }
    // Three bytes cannot hold a record tag, so the header read fails before any class name is
    // looked at.
    std::istringstream truncated(std::string("FPT"));
    try {
        Factory::instance().readPointerFromStream(truncated, slot);
        ADD_FAILURE();
    } catch (const FactoryException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "tyx::core::Factory::readPointerFromStream() unable to read header for 'class tyx::test::TestLeaf'");
    }
}

TEST_F(FactoryTest, DeeplyNestedRecordsFailInsteadOfExhaustingTheStack) {
    // Checks both sides of the limit: a chain exactly maxNesting records deep must read, and one
    // more level must throw.
    for (int depth : {Factory::maxNesting, Factory::maxNesting + 1}) {
        Ref<TestNode> top(new TestNode);
        TestNode* last = top.get();
        // A chain of depth nodes: top plus depth - 1 nested children, each written as an owned
        // record inside its parent.
        for (int i = 1; i < depth; ++i) {
            last->child = new TestNode;
            last = last->child.get();
        }
        const std::string bytes = write(top.get());
        std::istringstream in(bytes);
        Factory::instance().clearLinker();
        if (depth <= Factory::maxNesting) {
            // Wrapping the result in a Ref keeps the successful read from leaking.
            EXPECT_NO_THROW(Ref<core::Object>(Factory::instance().readFromStream(in)));
        } else {
            try {
                Factory::instance().readFromStream(in);
                ADD_FAILURE();
            } catch (const FactoryException& e) {
                EXPECT_STREQ(e.what(), "tyx::core::Factory::readFromStream() objects nested too deeply");
            }
        }
        Factory::instance().clearLinker();
    }
}

TEST_F(FactoryTest, LinkerTakesManyObjects) {
    // More objects than the linker tables start with, every one pointed at.
    const int count = 100000;
    std::vector<Ref<TestLeaf>> leaves;
    Ref<TestNode> holder(new TestNode);
    std::ostringstream out;
    // A single beginWrite for the whole stream gives the leaves identifiers in write order, so the
    // holder's pointer records match the leaf records written before it.
    Factory::instance().beginWrite();
    for (int i = 0; i < count; ++i) {
        leaves.push_back(leaf(i));
        Factory::instance().writeToStream(out, leaves.back().get());
    }
    holder->refs.assign(leaves.begin(), leaves.end());
    Factory::instance().writeToStream(out, holder.get());

    std::istringstream in(out.str());
    Factory::instance().clearLinker();
    std::vector<Ref<core::Object>> read;
    // count leaf records plus the holder record, hence <=.
    for (int i = 0; i <= count; ++i)
        read.emplace_back(Factory::instance().readFromStream(in));
    ASSERT_TRUE(Factory::instance().link());
    auto back = read.back().cast<TestNode>();
    ASSERT_TRUE(back);
    ASSERT_EQ(back->refs.size(), size_t(count));
    // Leaf 12345 was the 12346th record read, which is read[12345], so the pointer must land on
    // that exact object.
    EXPECT_EQ(back->refs[12345].get(), read[12345].get());
}

TEST_F(FactoryTest, RepeatedIdentifiersMakeAnObjectEachAndPointersTakeTheFirst) {
    // An object owned in many places is written once per owner, under one
    // identifier; far more repeats than a probe window once held.
    Ref<TestLeaf> same = leaf(1);
    Ref<TestNode> holder(new TestNode);
    holder->refs.push_back(same);
    constexpr int repeats = 1000;
    std::ostringstream out;
    Factory::instance().beginWrite();
    // The same leaf is written 1000 times after one beginWrite, so every record carries the same
    // identifier.
    for (int i = 0; i < repeats; ++i)
        Factory::instance().writeToStream(out, same.get());
    Factory::instance().writeToStream(out, holder.get());
    std::istringstream in(out.str());
    Factory::instance().clearLinker();
    std::vector<Ref<core::Object>> read;
    for (int i = 0; i <= repeats; ++i)
        read.emplace_back(Factory::instance().readFromStream(in));
    std::vector<Ref<core::Object>> objects;
    // link can hand back every object read, in order; the test keeps its own Refs so nothing is
    // freed here.
    ASSERT_TRUE(Factory::instance().link(&objects));
    EXPECT_EQ(objects, read); // every record, in the order read
    // Each record makes its own object even when identifiers repeat.
    EXPECT_NE(read[0].get(), read[1].get());
    auto back = read.back().cast<TestNode>();
    ASSERT_TRUE(back);
    ASSERT_EQ(back->refs.size(), 1u);
    // The holder's pointer resolves to the first record under the shared identifier, which is
    // read[0].
    EXPECT_EQ(back->refs[0].get(), read[0].get());
}

// Identifiers far from the writer's numbering (0, huge, repeated, missing)
// still link: the first record under an identifier wins, a missing one
// leaves its slot empty.
TEST_F(FactoryTest, IdentifiersOutsideTheWritersNumberingLink) {
    const std::string leafClass = Factory::instance().classNameOf(TestLeaf());
    const std::string nodeClass = Factory::instance().classNameOf(TestNode());
    // Encodes a 64-bit value as eight little-endian bytes, the layout the records use for lengths
    // and identifiers.
    auto u64 = [](uint64_t v) {
        std::string s(8, '\0');
        for (int i = 0; i < 8; ++i) s[size_t(i)] = char(v >> (8 * i));
        return s;
    };
    auto text = [&](const std::string& t) { return u64(t.size()) + t; };
    const std::string objectTag("FOBJ\x01\x01", 6), pointerTag("FPTR\x01\x01", 6);
    constexpr uint64_t top = std::numeric_limits<uint64_t>::max();
    const struct {
        uint64_t id;
        char value;
    } leaves[] = {{top, 1}, {0, 2}, {uint64_t(1) << 40, 3}, {top, 4}, {5, 5}};
    std::string bytes;
    for (const auto& l : leaves)
        bytes += objectTag + text(leafClass) + u64(l.id) + std::string("TLEF\x00\x01", 6) + std::string(1, l.value) +
                 std::string(3, '\0');
    const uint64_t wanted[] = {top, 0, uint64_t(1) << 40, uint64_t(1) << 41, 5};
    // After the node name, three zero bytes clear the ownLeaf, child and hasShared flags; then
    // comes the refs count followed by one pointer record per wanted identifier.
    bytes += objectTag + text(nodeClass) + u64(6) + std::string("TNOD\x00\x01", 6) + text("n") + std::string(3, '\0') +
             u64(std::size(wanted));
    for (uint64_t id : wanted)
        bytes += pointerTag + text(leafClass) + u64(id);

    std::istringstream in(bytes);
    Factory::instance().clearLinker();
    std::vector<Ref<core::Object>> read;
    for (size_t i = 0; i <= std::size(leaves); ++i)
        read.emplace_back(Factory::instance().readFromStream(in));
    ASSERT_TRUE(Factory::instance().link());
    auto node = read.back().cast<TestNode>();
    ASSERT_TRUE(node);
    ASSERT_EQ(node->refs.size(), std::size(wanted));
    // Traced: top resolves to the first top record (1, not 4), 0 gives 2, 2^40 gives 3, 2^41 has
    // no record so its slot stays empty, and 5 gives 5.
    const int expected[] = {1, 2, 3, 0, 5}; // 0: left empty
    for (size_t i = 0; i < std::size(wanted); ++i) {
        SCOPED_TRACE(i);
        if (expected[i] == 0) {
            EXPECT_FALSE(node->refs[i]);
        } else {
            ASSERT_TRUE(node->refs[i]);
            EXPECT_EQ(node->refs[i]->value, expected[i]);
        }
    }
}

TEST_F(FactoryTest, LinkHandsOutTheObjectsRead) {
    const std::string bytes = write(makeGraph().get());
    std::istringstream in(bytes);
    Factory::instance().clearLinker();
    Ref<core::Object> root(Factory::instance().readFromStream(in));
    std::vector<Ref<core::Object>> objects;
    ASSERT_TRUE(Factory::instance().link(&objects));
    // Both nodes and both leaves come from object records, and the test expects exactly four
    // objects back from link().
    EXPECT_EQ(objects.size(), 4u); // two nodes, two leaves
}

TEST_F(FactoryTest, LibraryClassesAreMadeByNameInThisExecutable) {
    // tyx::math::Envelope registers itself from the math library; nothing in
    // this test refers to it by type, so only a whole-archive link keeps it.
    Ref<core::Object> envelope(Factory::instance().create("tyx::math::Envelope"));
    ASSERT_TRUE(envelope);
    EXPECT_EQ(Factory::instance().classNameOf(*envelope), "tyx::math::Envelope");
    // An unregistered name yields a null object rather than an exception.
    EXPECT_FALSE(Factory::instance().create("tyx::math::Nothing"));
}

} // namespace
} // namespace tyx::test
