#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <sstream>

#include "DemoFixture.h"
#include "core/Factory.h"
#include "core/Log.h"
#include "demo/DemoBuilder.h"
#include "demo/DemoConfig.h"
#include "demo/DemoPlayer.h"
#include "demo/Effect.h"
#include "io/GZFileBuf.h"
#include "support/TempDir.h"
#include "svg/Controller.h"
#include "svg/Group.h"
#include "svg/Model.h"
#include "svg/Renderer.h"
#include "svg/System.h"
#include "vg/Image.h"
#include "vg/Paint.h"
#include "vg/Path.h"

namespace tyx::demo {
namespace {

using core::Ref;

// A player with a configuration of its own, so that tests do not share the
// process-wide one (whose tables grow with every read).
struct TestPlayer {
    DemoConfig config;
    DemoPlayer player{&config};
};

class DemoPlayerTest : public testing::Test {
protected:
    void SetUp() override { core::Log::instance().open(dir.file("demo.log")); }
    void TearDown() override { core::Log::instance().close(); }
    std::string logText() { return test::readFile(dir.file("demo.log")); }

    // Loads `bytes` into `into`; exceptions count as a failed load.
    static bool loadBytes(DemoPlayer& into, const std::string& bytes) {
        std::istringstream in(bytes);
        try {
            return into.loadFrom(in, "memory");
        } catch (const std::exception& e) {
            core::Log::instance().write(e.what());
            into.reset();
            return false;
        }
    }

    test::TempDir dir;
};

TEST_F(DemoPlayerTest, FullDemoRoundTripsByteForByte) {
    TestPlayer original;
    test::buildFullDemo(original.player);
    const std::string bytes = test::demoBytes(original.player);

    TestPlayer loaded;
    ASSERT_TRUE(loadBytes(loaded.player, bytes)) << logText();
    EXPECT_EQ(test::demoBytes(loaded.player), bytes);
    EXPECT_NE(logText().find("DEMO: Loaded demo \"memory\""), std::string::npos);

    // What came back is what went in.
    DemoPlayer& p = loaded.player;
    ASSERT_TRUE(p.system().findRenderer("main"));
    EXPECT_TRUE(p.system().findImage("checker"));
    EXPECT_TRUE(p.system().findFont("sans"));
    EXPECT_EQ(p.lanes[0].size(), 2u);
    EXPECT_EQ(p.lanes[3].size(), 1u);
    ASSERT_EQ(p.triggers.size(), 3u);
    EXPECT_EQ(p.triggers[1].sample->name, "snare");
    EXPECT_EQ(p.triggers[2].sample.get(), p.triggers[0].sample.get());
    EXPECT_EQ(p.effects.size(), 1u);
    EXPECT_EQ(p.music().songData.size(), 300u);
    EXPECT_EQ(loaded.config.song.beatsPerMinute, 140);
    EXPECT_EQ(p.channel(DemoPlayer::SceneTimeScale).evaluate(32), int(DemoPlayer::SceneTimeScale) + 1.0);
    svg::Renderer* main = p.system().findRenderer("main");
    EXPECT_TRUE(main->camera());
    EXPECT_FALSE(main->drawList().empty());

    // The scene animates without trouble.
    for (double t = 0; t < 80; t += 0.5)
        main->update(t);
}

TEST_F(DemoPlayerTest, GzipAndPlainFilesByExtension) {
    TestPlayer original;
    test::buildFullDemo(original.player);
    const std::string bytes = test::demoBytes(original.player);
    ASSERT_TRUE(original.player.save(dir.file("demo.tyz")));
    ASSERT_TRUE(original.player.save(dir.file("demo.tyx")));
    EXPECT_EQ(test::readFile(dir.file("demo.tyx")), bytes);
    EXPECT_NE(test::readFile(dir.file("demo.tyz")), bytes); // compressed
    for (const char* name : {"demo.tyz", "demo.tyx"}) {
        TestPlayer loaded;
        EXPECT_TRUE(loaded.player.load(dir.file(name))) << name;
        EXPECT_EQ(test::demoBytes(loaded.player), bytes) << name;
    }
    TestPlayer missing;
    EXPECT_FALSE(missing.player.load(dir.file("nothing.tyx")));
}

// Plain and compressed files share one bound: a plain file past it fails
// before it is read, a compressed one when it inflates past it.
TEST_F(DemoPlayerTest, PlainAndCompressedFilesShareTheSizeLimit) {
    TestPlayer original;
    test::buildFullDemo(original.player);
    ASSERT_TRUE(original.player.save(dir.file("demo.tyz")));
    ASSERT_TRUE(original.player.save(dir.file("demo.tyx")));
    const uint64_t size = std::filesystem::file_size(dir.file("demo.tyx"));
    for (const char* name : {"demo.tyz", "demo.tyx"}) {
        TestPlayer loaded;
        loaded.player.fileLimit = size;
        EXPECT_TRUE(loaded.player.load(dir.file(name))) << name << " " << loaded.player.loadFailure();
        loaded.player.fileLimit = size - 1;
        EXPECT_FALSE(loaded.player.load(dir.file(name))) << name;
        EXPECT_NE(loaded.player.loadFailure().find(std::to_string(size - 1)), std::string::npos)
            << loaded.player.loadFailure();
    }
    EXPECT_NE(logText().find("DEMO: the file is " + std::to_string(size) + " bytes, more than the " +
                             std::to_string(size - 1) + " a demo may hold"),
              std::string::npos)
        << logText();
    EXPECT_LE(DemoPlayer::defaultFileLimit, uint64_t(512) << 20) << "a bomb must not allocate near a GiB";
}

// A failed load says why in one line; a wrong header names what was wanted.
TEST_F(DemoPlayerTest, AFailedLoadHandsBackItsReason) {
    TestPlayer original;
    test::buildFullDemo(original.player);
    std::string bytes = test::demoBytes(original.player);
    test::writeFile(dir.file("good.tyx"), bytes);
    bytes.replace(0, 4, "ZZZZ");
    test::writeFile(dir.file("header.tyx"), bytes);
    TestPlayer loaded;
    EXPECT_FALSE(loaded.player.tryLoad(dir.file("header.tyx")));
    EXPECT_EQ(loaded.player.loadFailure(), "IO: Found Header -> ZZZZ v1.1 (0) (wanted SYST v1.1)");
    EXPECT_TRUE(loaded.player.tryLoad(dir.file("good.tyx")));
    EXPECT_EQ(loaded.player.loadFailure(), "");
    // Without a log file too.
    core::Log::instance().close();
    EXPECT_FALSE(loaded.player.load(dir.file("header.tyx")));
    EXPECT_EQ(loaded.player.loadFailure(), "IO: Found Header -> ZZZZ v1.1 (0) (wanted SYST v1.1)");
}

// A file cut at a block boundary fails with a reason that is not a line a
// good load writes too (a scene registered before the cut).
TEST_F(DemoPlayerTest, AFileCutBetweenBlocksDoesNotGiveAProgressLineAsItsReason) {
    TestPlayer original;
    test::buildFullDemo(original.player);
    const std::string bytes = test::demoBytes(original.player);
    int cuts = 0;
    for (size_t at = 1; at + 6 <= bytes.size(); ++at) {
        const auto upper = [&](size_t i) { return bytes[i] >= 'A' && bytes[i] <= 'Z'; };
        if (!(upper(at) && upper(at + 1) && upper(at + 2) && upper(at + 3) && bytes[at + 4] == 1)) continue;
        test::writeFile(dir.file("cut.tyx"), bytes.substr(0, at));
        TestPlayer loaded;
        ASSERT_FALSE(loaded.player.tryLoad(dir.file("cut.tyx"))) << at;
        const std::string& why = loaded.player.loadFailure();
        EXPECT_NE(why.rfind("SVG registered", 0), 0u) << "cut at " << at << ": " << why;
        ++cuts;
    }
    EXPECT_GT(cuts, 0);
}

// Every object may read well from a gzip stream whose trailer is missing or
// wrong: the load still fails, as the stream is damaged.
TEST_F(DemoPlayerTest, GzipStreamWithADamagedTrailerDoesNotLoad) {
    TestPlayer original;
    test::buildFullDemo(original.player);
    ASSERT_TRUE(original.player.save(dir.file("demo.tyz")));
    const std::string whole = test::readFile(dir.file("demo.tyz"));
    std::string crc = whole;
    crc[crc.size() - 7] = char(crc[crc.size() - 7] ^ 0x40);
    for (const std::string& bytes : {whole.substr(0, whole.size() - 8), crc}) {
        test::writeFile(dir.file("damaged.tyz"), bytes);
        TestPlayer loaded;
        EXPECT_FALSE(loaded.player.tryLoad(dir.file("damaged.tyz")));
        EXPECT_EQ(loaded.player.system().renderers().size(), 0u);
    }
}

TEST_F(DemoPlayerTest, DefaultChannelsAndTheSceneClock) {
    TestPlayer t;
    DemoPlayer& p = t.player;
    const double defaults[] = {1, 0, 0, 1, 1, 1, 0, 1, 0, 0, 1, 0, 127, 127, 127, 255, 0, 0, 1};
    for (int c = 0; c < DemoPlayer::ChannelCount; ++c) {
        EXPECT_EQ(p.channel(c).keyCount(), 1u) << DemoPlayer::channelName(c);
        EXPECT_EQ(p.channel(c).evaluate(99), defaults[c]) << DemoPlayer::channelName(c);
    }
    for (double time : {0.0, 3.5, 100.0}) {
        p.music().time = time;
        EXPECT_EQ(p.sceneTime(), time);
    }
    // A held clock: offset 10, hold 5, scale 1.
    DemoBuilder builder(p);
    builder.setChannel(DemoPlayer::SceneTimeOffset, make::constant(10));
    builder.setChannel(DemoPlayer::SceneTimeHold, make::constant(5));
    const std::pair<double, double> held[] = {{0, 10}, {12, 10}, {15, 10}, {16, 11}, {20, 15}};
    for (auto [time, expected] : held) {
        p.music().time = time;
        EXPECT_EQ(p.sceneTime(), expected) << time;
    }
}

TEST_F(DemoPlayerTest, LaneSelection) {
    TestPlayer t;
    DemoBuilder builder(t.player);
    builder.addScene("a", make::group("a"));
    builder.addScene("b", make::group("b"));
    builder.addLaneEntry(1, "a", 0, 10);
    builder.addLaneEntry(1, "b", 5, 20); // overlaps a: the earlier entry wins
    auto nameAt = [&](double time) {
        const LaneEntry* entry = t.player.activeEntry(1, time);
        return entry ? entry->renderer->name() : std::string("-");
    };
    EXPECT_EQ(nameAt(0), "a");
    EXPECT_EQ(nameAt(7), "a");
    EXPECT_EQ(nameAt(10), "b"); // end is exclusive
    EXPECT_EQ(nameAt(19.99), "b");
    EXPECT_EQ(nameAt(20), "-");
    EXPECT_EQ(nameAt(-1), "-");
    EXPECT_FALSE(t.player.activeEntry(2, 5));
    EXPECT_FALSE(t.player.activeEntry(8, 5));
}

// Pass counts come from channels that a file sets to anything: each value
// is clamped before it becomes an integer (UBSan checks the conversion).
TEST(EffectPasses, ChannelValuesAreClampedBeforeConversion) {
    struct NullEffect : Effect {
        void apply(rend::Device&) override {}
    } effect;
    effect.minPasses = 1;
    effect.maxPasses = 8;
    const std::pair<double, int32_t> cases[] = {{3.7, 3},
                                                {1e300, 8},
                                                {-1e300, 1},
                                                {std::numeric_limits<double>::infinity(), 8},
                                                {-std::numeric_limits<double>::infinity(), 1},
                                                {std::nan(""), 1},
                                                {0.5, 1},
                                                {8.99, 8}};
    for (auto [value, expected] : cases) {
        effect.setPasses(value);
        EXPECT_EQ(effect.passes, expected) << value;
    }
}

// More images than the image table holds: the one that does not fit is
// refused with its reason in the log (the player's own target images come
// after a demo's, so a full table used to fail the load without a word).
TEST_F(DemoPlayerTest, AFullImageTableSaysSo) {
    TestPlayer t;
    Ref<vg::Image> image(new vg::Image);
    image->setPixels(vg::Image::Rgba, 1, 1, {255, 0, 0, 255});
    bool refused = false;
    for (size_t i = 0; i < 2 * svg::System::imageCapacity && !refused; ++i)
        refused = !t.player.system().registerImage("image" + std::to_string(i), image);
    EXPECT_TRUE(refused);
    EXPECT_NE(logText().find("SVG: the image table is full; image \"image"), std::string::npos);
}

// A compressed demo whose song inflates to 64 MiB of zeros (about 64 KiB in
// the file) against an inflation limit of 8 MiB: the load stops at the limit
// and fails with the gzip line, and the process's peak memory grows by less
// than 48 MiB while loading: the read stops within a step of the limit, and
// the margin holds the song's earlier, smaller buffers where a sanitizer's
// allocator keeps them. The
// file is written in pieces so that making it needs no 64 MiB either.
TEST_F(DemoPlayerTest, ACompressedSongBombFailsAtTheInflationLimit) {
    constexpr uint64_t songBytes = uint64_t(64) << 20, limit = uint64_t(8) << 20;
    const std::string marker = "song-bytes-here!";
    std::string bytes;
    {
        TestPlayer original;
        DemoBuilder builder(original.player);
        builder.addScene("main", make::group("root"));
        builder.setSong(std::vector<uint8_t>(marker.begin(), marker.end()));
        bytes = test::demoBytes(original.player);
    }
    const size_t at = bytes.find(marker);
    ASSERT_NE(at, std::string::npos);
    ASSERT_GE(at, sizeof(uint64_t));
    uint64_t stored = 0;
    std::memcpy(&stored, bytes.data() + at - sizeof stored, sizeof stored);
    ASSERT_EQ(stored, marker.size()) << "the song is a count and its bytes";
    const std::string path = dir.file("bomb.tyz");
    {
        io::GZOutputStream out(path);
        out.write(bytes.data(), std::streamsize(at - sizeof stored));
        out.write(reinterpret_cast<const char*>(&songBytes), sizeof songBytes);
        const std::string zeros(size_t(1) << 20, '\0');
        for (uint64_t written = 0; written < songBytes; written += zeros.size())
            out.write(zeros.data(), std::streamsize(zeros.size()));
        out.write(bytes.data() + at + marker.size(), std::streamsize(bytes.size() - at - marker.size()));
        ASSERT_TRUE(out.close());
    }
    ASSERT_LT(std::filesystem::file_size(path), songBytes / 256);

    TestPlayer loaded;
    loaded.player.fileLimit = limit;
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    EXPECT_FALSE(loaded.player.load(path));
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 48 * 1024) << "kilobytes";
    EXPECT_NE(logText().find("GZ: the file inflates past 8388608 bytes; reading stopped"), std::string::npos)
        << logText();
    EXPECT_EQ(loaded.player.loadFailure(), "GZ: the file inflates past 8388608 bytes; reading stopped");
    EXPECT_LE(loaded.player.music().songData.size(), limit);
}

// A demo far larger than real ones (over 200 000 objects, most of them
// sharing one path and one paint through pointer records) loads, and its
// scene updates.
TEST_F(DemoPlayerTest, DemoOfTwoHundredThousandObjectsLoadsAndUpdates) {
    constexpr int fanOut = 60, modelsPerGroup = 56; // 60 * 60 * 56 = 201 600 models
    TestPlayer original;
    {
        DemoBuilder builder(original.player);
        const Ref<vg::Path> path = make::rectangle(0, 0, 4, 4);
        const Ref<vg::Paint> paint = make::solid({1, 0, 0, 1});
        Ref<svg::Group> root = make::group("root");
        for (int i = 0; i < fanOut; ++i) {
            Ref<svg::Group> outer = make::group("outer");
            for (int j = 0; j < fanOut; ++j) {
                Ref<svg::Group> inner = make::group("inner");
                for (int k = 0; k < modelsPerGroup; ++k)
                    inner->appendChild(make::model("m", path, paint));
                outer->appendChild(inner);
            }
            root->appendChild(outer);
        }
        builder.addScene("big", root);
        builder.addLaneEntry(0, "big", 0, 100);
    }
    const std::string bytes = test::demoBytes(original.player);
    original.player.reset();

    TestPlayer loaded;
    ASSERT_TRUE(loadBytes(loaded.player, bytes)) << logText();
    svg::Renderer* big = loaded.player.system().findRenderer("big");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->drawList().size(), size_t(fanOut * fanOut * modelsPerGroup));
    loaded.player.music().time = 1;
    loaded.player.updateScenes(1);
}

// Edits of a valid file that each make the load fail.
TEST_F(DemoPlayerTest, BadBlocksFailTheLoad) {
    TestPlayer original;
    test::buildFullDemo(original.player);
    struct Case {
        const char* what;
        void (*edit)(DemoPlayer&);
    };
    const Case cases[] = {
        {"lane names a missing renderer",
         [](DemoPlayer& p) {
             Ref<svg::Renderer> stray(new svg::Renderer);
             stray->setName("missing");
             p.lanes[2].push_back({stray, 0, 1});
         }},
        {"seventeen effects",
         [](DemoPlayer& p) {
             while (p.effects.size() < DemoPlayer::maxEffects)
                 p.effects.push_back(new CustomShaderEffect);
         }},
    };
    for (const Case& c : cases) {
        TestPlayer edited;
        ASSERT_TRUE(loadBytes(edited.player, test::demoBytes(original.player)));
        c.edit(edited.player);
        std::string bytes = test::demoBytes(edited.player);
        if (std::string(c.what) == "seventeen effects") {
            // The writer holds at most 16: raise the stored count to 17 by hand.
            const size_t post = bytes.find("POST");
            ASSERT_NE(post, std::string::npos);
            bytes[post + 6] = 17;
        }
        TestPlayer loaded;
        EXPECT_FALSE(loadBytes(loaded.player, bytes)) << c.what;
    }

    // A trigger whose sample index equals the number of samples.
    std::string bytes = test::demoBytes(original.player);
    const size_t trig = bytes.find("TRIG");
    ASSERT_NE(trig, std::string::npos);
    bytes[trig + 6 + 8] = 2; // first trigger's sample index: 2 of 2 samples
    TestPlayer loaded;
    EXPECT_FALSE(loadBytes(loaded.player, bytes));
}

TEST_F(DemoPlayerTest, Version12OfThePlayerBlockReadsLike13) {
    TestPlayer original;
    test::buildFullDemo(original.player);
    std::string bytes = test::demoBytes(original.player);
    const size_t at = bytes.find("DPFG");
    ASSERT_NE(at, std::string::npos);
    bytes[at + 4] = 2;
    TestPlayer loaded;
    ASSERT_TRUE(loadBytes(loaded.player, bytes));
    bytes[at + 4] = 3;
    EXPECT_EQ(test::demoBytes(loaded.player), bytes);
    bytes[at + 4] = 1;
    TestPlayer old;
    EXPECT_FALSE(loadBytes(old.player, bytes));
}

TEST_F(DemoPlayerTest, LoadingTwiceKeepsOnlyTheSecondSceneButTheEffects) {
    TestPlayer first, second;
    test::buildFullDemo(first.player);
    DemoBuilder builder(second.player);
    builder.addScene("other", make::group("other"));
    builder.addLaneEntry(0, "other", 0, 4);
    TestPlayer loaded;
    ASSERT_TRUE(loadBytes(loaded.player, test::demoBytes(first.player)));
    ASSERT_TRUE(loadBytes(loaded.player, test::demoBytes(second.player)));
    EXPECT_FALSE(loaded.player.system().findRenderer("main"));
    EXPECT_TRUE(loaded.player.system().findRenderer("other"));
    EXPECT_TRUE(loaded.player.triggers.empty());
    EXPECT_TRUE(loaded.player.samples.empty());
    EXPECT_EQ(loaded.player.lanes[0].size(), 1u);
    EXPECT_EQ(loaded.player.effects.size(), 1u); // the first file's effect stays
}

// Pointer records can tie a node into a loop: the load must fail and free
// everything.
TEST_F(DemoPlayerTest, SceneThatIsNotATreeFailsAndLeaksNothing) {
    TestPlayer original;
    DemoBuilder builder(original.player);
    auto root = make::group("R");
    root->appendChild(make::group("C"));
    builder.addScene("loop", root);
    std::string bytes = test::demoBytes(original.player);
    // The root's record: FOBJ, class, identifier; its first pointer record is
    // its first child. Point it at the root itself.
    const std::string groupClass = std::string("\x0f\0\0\0\0\0\0\0", 8) + "tyx::svg::Group";
    const size_t rootRecord = bytes.find("FOBJ\x01\x01" + groupClass);
    ASSERT_NE(rootRecord, std::string::npos);
    const size_t rootId = rootRecord + 6 + groupClass.size();
    const size_t pointer = bytes.find("FPTR\x01\x01" + groupClass, rootId);
    ASSERT_NE(pointer, std::string::npos);
    bytes.replace(pointer + 6 + groupClass.size(), 8, bytes.substr(rootId, 8));

    const uint64_t before = core::Object::liveCount();
    {
        TestPlayer loaded;
        EXPECT_FALSE(loadBytes(loaded.player, bytes));
        EXPECT_NE(logText().find("is reached twice"), std::string::npos) << logText();
        loaded.player.reset();
        loaded.player.clearEffects();
    }
    EXPECT_EQ(core::Object::liveCount(), before);
}

// Two images each naming the other as their source: the load drops the link
// that closes the loop, so both are freed with the player's tables.
TEST_F(DemoPlayerTest, LoopingImageSourcesAreCutAndFreed) {
    std::string bytes;
    {
        TestPlayer original;
        Ref<vg::Image> a(new vg::Image), b(new vg::Image);
        a->setPixels(vg::Image::Rgba, 1, 1, {255, 0, 0, 255});
        b->setPixels(vg::Image::Rgba, 1, 1, {0, 255, 0, 255});
        a->setSourceImage(b);
        b->setSourceImage(a);
        original.player.system().registerImage("a", a);
        original.player.system().registerImage("b", b);
        bytes = test::demoBytes(original.player);
        a->setSourceImage(nullptr);
        original.player.reset();
        original.player.clearEffects();
    }
    const uint64_t before = core::Object::liveCount();
    {
        TestPlayer loaded;
        EXPECT_TRUE(loadBytes(loaded.player, bytes));
        EXPECT_NE(logText().find("DEMO: an image source chain loops; the link closing it is dropped"),
                  std::string::npos)
            << logText();
        vg::Image* a = loaded.player.system().findImage("a");
        vg::Image* b = loaded.player.system().findImage("b");
        ASSERT_TRUE(a && b);
        // One link is left: the chain ends at one of the two.
        EXPECT_NE(bool(a->sourceImage()), bool(b->sourceImage()));
        loaded.player.reset();
        loaded.player.clearEffects();
    }
    EXPECT_EQ(core::Object::liveCount(), before);
}

TEST_F(DemoPlayerTest, EveryTruncationFailsCleanly) {
    TestPlayer original;
    DemoBuilder builder(original.player);
    auto root = make::group("root");
    root->appendChild(make::model("m", make::rectangle(0, 0, 10, 10), make::solid({1, 0, 0, 1})));
    root->firstChild()->addController(make::translate(make::constant(1), make::constant(2)));
    builder.addScene("s", root);
    builder.addLaneEntry(0, "s", 0, 8);
    builder.addTrigger(builder.addSample("x", {1, 2, 3}), 4);
    const std::string bytes = test::demoBytes(original.player);

    TestPlayer loaded;
    loaded.player.clearEffects();
    const uint64_t before = core::Object::liveCount();
    for (size_t n = 0; n < bytes.size(); ++n) {
        EXPECT_FALSE(loadBytes(loaded.player, bytes.substr(0, n))) << n;
        loaded.player.reset();
        loaded.player.clearEffects();
        ASSERT_EQ(core::Object::liveCount(), before) << "leak after a load cut at " << n;
    }
    EXPECT_TRUE(loadBytes(loaded.player, bytes));
}

TEST_F(DemoPlayerTest, FlippedBytesNeverCrashOrLeak) {
    TestPlayer original;
    test::buildFullDemo(original.player);
    const std::string bytes = test::demoBytes(original.player);
    std::mt19937 random(1234);
    TestPlayer loaded;
    loaded.player.clearEffects();
    const uint64_t before = core::Object::liveCount();
    for (int i = 0; i < 2000; ++i) {
        std::string damaged = bytes;
        const int flips = 1 + int(random() % 4);
        for (int f = 0; f < flips; ++f)
            damaged[random() % damaged.size()] ^= char(1 << (random() % 8));
        loadBytes(loaded.player, damaged); // either result is fine
        loaded.player.reset();
        loaded.player.clearEffects();
        ASSERT_EQ(core::Object::liveCount(), before) << "leak in case " << i;
    }
}

} // namespace
} // namespace tyx::demo
