#pragma once

// Stream and texture helpers shared by the paint, colour ramp, image and
// font tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "core/Object.h"
#include "core/Ref.h"
#include "vg/ImageTexture.h"

namespace tyx::vg::test {

using core::Factory;
using core::Ref;

// A group of objects written one after the other as object records, so that
// pointer records between them resolve when the group is read back.
inline std::string writeRecords(std::initializer_list<const core::Object*> objects) {
    Factory::instance().beginWrite();
    std::ostringstream out;
    for (const core::Object* object : objects)
        Factory::instance().writeToStream(out, object);
    return out.str();
}

// Reads every record of `bytes` and links them; the objects in stream order.
inline std::vector<Ref<core::Object>> readRecords(const std::string& bytes, size_t count) {
    Factory::instance().clearLinker();
    std::istringstream in(bytes);
    std::vector<Ref<core::Object>> objects;
    for (size_t i = 0; i < count; ++i)
        objects.emplace_back(Factory::instance().readFromStream(in));
    EXPECT_TRUE(Factory::instance().link());
    EXPECT_EQ(in.peek(), std::char_traits<char>::eof()) << "bytes left after the records";
    return objects;
}

// Writes the records, reads them back, writes the copies: both writes must
// give the same bytes. Returns the copies.
inline std::vector<Ref<core::Object>> roundTrip(std::initializer_list<const core::Object*> objects) {
    const std::string first = writeRecords(objects);
    std::vector<Ref<core::Object>> copies = readRecords(first, objects.size());
    std::vector<const core::Object*> raw;
    for (const Ref<core::Object>& copy : copies)
        raw.push_back(copy.get());
    Factory::instance().beginWrite();
    std::ostringstream out;
    for (const core::Object* copy : raw)
        Factory::instance().writeToStream(out, copy);
    EXPECT_EQ(out.str(), first) << "the copies do not write the same bytes";
    return copies;
}

// An object's own fields, as its writeToStream gives them.
inline std::string ownBytes(const core::Object& object) {
    Factory::instance().beginWrite();
    std::ostringstream out;
    EXPECT_TRUE(object.writeToStream(out));
    return out.str();
}

// Reads `bytes` into a new T. A nested record cut short makes the factory
// throw, which counts as a failure like a false result.
template <class T> bool readsInto(T& object, const std::string& bytes) {
    std::istringstream in(bytes);
    bool ok = false;
    try {
        ok = object.readFromStream(in);
    } catch (const core::FactoryException&) {
        ok = false;
    }
    // Pointer slots of a failed read must not be linked.
    Factory::instance().clearLinker();
    return ok;
}

// Every proper prefix of an object's own bytes must fail to read.
template <class T> void expectEveryTruncationFails(const T& object) {
    const std::string bytes = ownBytes(object);
    {
        Ref<T> whole(new T());
        EXPECT_TRUE(readsInto(*whole, bytes)) << "the whole stream must read";
    }
    for (size_t length = 0; length < bytes.size(); ++length) {
        Ref<T> copy(new T());
        EXPECT_FALSE(readsInto(*copy, bytes.substr(0, length))) << "prefix of " << length << " of " << bytes.size();
    }
}

// Seeded random byte changes of an object's own bytes: each variant either
// fails to read or reads into an object that writes and reads back stably.
// Run under the sanitizers, this also shows that no input crashes a read.
template <class T> void expectCorruptionsAreSurvived(const T& object, uint32_t seed, int variants = 400) {
    const std::string bytes = ownBytes(object);
    ASSERT_FALSE(bytes.empty());
    std::mt19937 rng(seed);
    for (int v = 0; v < variants; ++v) {
        std::string changed = bytes;
        const int changes = 1 + int(rng() % 4);
        for (int c = 0; c < changes; ++c)
            changed[rng() % changed.size()] = char(rng());
        Ref<T> copy(new T());
        if (!readsInto(*copy, changed)) continue;
        const std::string again = ownBytes(*copy);
        Ref<T> second(new T());
        ASSERT_TRUE(readsInto(*second, again)) << "variant " << v;
        ASSERT_EQ(ownBytes(*second), again) << "variant " << v;
    }
}

// A texture made by FakeUploader: the last upload it received.
struct FakeTexture : core::Object {
    TextureUpload upload;
    std::vector<uint8_t> pixels;
    int updates = 0;
};

// Records uploads instead of talking to a device, and checks that every
// upload hands over exactly the bytes its size and format need.
struct FakeUploader : TextureUploader {
    std::vector<Ref<FakeTexture>> created;
    int updateCount = 0;
    bool failCreate = false;
    bool failUpdate = false;
    int createCalls = 0; // failed ones too

    static void checkSize(const TextureUpload& upload) {
        EXPECT_GT(upload.width, 0);
        EXPECT_GT(upload.height, 0);
        EXPECT_EQ(upload.pixels.size(),
                  uint64_t(upload.width) * uint64_t(upload.height) * bytesPerTexel(upload.format));
    }
    Ref<core::Object> createTexture(const TextureUpload& upload) override {
        checkSize(upload);
        ++createCalls;
        if (failCreate) return {};
        Ref<FakeTexture> texture(new FakeTexture());
        texture->upload = upload;
        texture->pixels.assign(upload.pixels.begin(), upload.pixels.end());
        created.push_back(texture);
        return texture;
    }
    bool updateTexture(core::Object& texture, const TextureUpload& upload) override {
        checkSize(upload);
        if (failUpdate) return false;
        auto& fake = dynamic_cast<FakeTexture&>(texture);
        fake.upload = upload;
        fake.pixels.assign(upload.pixels.begin(), upload.pixels.end());
        ++fake.updates;
        ++updateCount;
        return true;
    }
};

} // namespace tyx::vg::test
