// The slips tyx-compose catches: misspelt keys, times past the song or
// outside the lanes, rows taken for beats; and the demo it makes without a
// song or with scene backgrounds.
#include <gtest/gtest.h>

#include <filesystem>

#include "ComposeFixture.h"
#include "audio/Codec.h"
#include "compose/Compose.h"
#include "compose/JsonReader.h"
#include "demo/DemoConfig.h"
#include "demo/DemoPlayer.h"
#include "svg/Model.h"
#include "svg/Renderer.h"
#include "svg/System.h"
#include "vg/Paint.h"

namespace tyx::test {
namespace {

const char* const square = R"([{"type": "model", "name": "box", "path": "M0 0 H10 V10 H0 Z"}])";

using Built = BuiltDemo;

struct MessageCase {
    const char* what;
    std::string text; // the description
    const char* where; // after the file name
    const char* says;  // part of the message
};

// A misspelt key is an error naming the key, and the known key it is
// closest to when the slip is small.
const MessageCase keyErrors[] = {
    {"top-level key in the wrong case", description(square, R"("Lanes": [])"), ":/Lanes: error:",
     "unknown key \"Lanes\"; did you mean \"lanes\"?"},
    {"song key with a slip", R"({"song": {"file": "song.wav", "rowsPerbeat": 4}, "scenes": {}})",
     ":/song/rowsPerbeat: error:", "did you mean \"rowsPerBeat\"?"},
    {"node key with two letters swapped", description(R"([{"path": "M0 0 H1 V1 Z", "strokeWdith": 2}])"),
     ":/scenes/main/nodes/0/strokeWdith: error:", "did you mean \"strokeWidth\"?"},
    {"controller key", description(R"([{"path": "M0 0 H1 V1 Z", "controllers": [{"type": "rotate", "angel": 3}]}])"),
     ":/scenes/main/nodes/0/controllers/0/angel: error:", "did you mean \"angle\"?"},
    {"envelope key", description(square, R"("channels": {"gamma": {"keys": [[0, 1]], "psot": "repeat"}})"),
     ":/channels/gamma/psot: error:", "did you mean \"post\"?"},
    {"lane key", description(square, R"("lanes": [{"scene": "main", "start": 0, "ned": 4}])"), ":/lanes/0/ned: error:",
     "unknown key \"ned\""},
    {"nothing close: no suggestion", description(square, R"("tempo": 3)"), ":/tempo: error:",
     "unknown key \"tempo\""},
};

TEST(DescriptionChecks, UnknownKeysAreErrorsWithASuggestion) {
    for (const MessageCase& c : keyErrors) {
        SCOPED_TRACE(c.what);
        ComposeFolder folder;
        folder.writeSong();
        folder.write("demo.json", c.text);
        EXPECT_FALSE(folder.compose("demo.json", "out.tyx"));
        const auto errors = folder.errors();
        ASSERT_GE(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.where), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(c.says), std::string::npos) << errors[0];
        EXPECT_FALSE(std::filesystem::exists(folder.file("out.tyx")));
    }
    // Without a close key the message offers none.
    ComposeFolder folder;
    folder.writeSong();
    folder.write("demo.json", description(square, R"("tempo": 3)"));
    EXPECT_FALSE(folder.compose("demo.json", "out.tyx"));
    ASSERT_EQ(folder.errors().size(), 1u);
    EXPECT_EQ(folder.errors()[0].find("did you mean"), std::string::npos) << folder.errors()[0];
}

TEST(DescriptionChecks, NotesPassWithoutAMessage) {
    ComposeFolder folder;
    folder.writeSong();
    folder.write("demo.json",
                 description(R"([{"path": "M0 0 H1 V1 Z", "_todo": "brighter"}])", R"("_comment": {"any": "thing"})"));
    ASSERT_TRUE(folder.compose("demo.json", "out.tyx")) << testing::PrintToString(folder.errors());
    EXPECT_TRUE(folder.diagnostics.messages().empty());
}

// The song of description() lasts a quarter second: 2 rows at 120 bpm and 4
// rows per beat. Each description builds with exactly the one warning.
const MessageCase warnings[] = {
    {"lane entry past the song's end",
     description(square, R"("unit": "beats", "lanes": [{"scene": "main", "start": 0, "end": 2}])"), ":/lanes/0: warning:",
     "the entry ends at row 8, after the song's end (row 2)"},
    {"trigger past the song's end",
     description(square, R"("samples": {"kick": "song.wav"}, "triggers": [{"sample": "kick", "at": 12}])"),
     ":/triggers/0/at: warning:", "the trigger at row 12 is after the song's end (row 2): it never plays"},
    {"lane shorter than a beat without a unit", description(square, R"("lanes": [{"scene": "main", "start": 0, "end": 2}])"),
     ":/lanes/0: warning:", "the entry lasts 2 rows, less than one beat"},
    {"envelope keys outside every lane of its scene: the first one named",
     description(R"([{"path": "M0 0 H1 V1 Z", "controllers": [{"type": "rotate", "angle": [[0, 0], [1, 90], [40, 180], [50, 0]]}]}])",
                 R"("unit": "rows", "lanes": [{"scene": "main", "start": 0, "end": 2}])"),
     ":/scenes/main/nodes/0/controllers/0/angle/2: warning:",
     "the key at row 40 lies outside every lane entry of the scene \"main\": it is never shown"},
    {"url paint in the description", description(R"x([{"path": "M0 0 H1 V1 Z", "fill": "url(#sky)"}])x"),
     ":/scenes/main/nodes/0/fill: warning:", "refers to nothing here"},
};

TEST(DescriptionChecks, SlipsAreWarningsWithTheirPath) {
    for (const MessageCase& c : warnings) {
        SCOPED_TRACE(c.what);
        ComposeFolder folder;
        folder.writeSong();
        folder.write("demo.json", c.text);
        ASSERT_TRUE(folder.compose("demo.json", "out.tyx")) << testing::PrintToString(folder.errors());
        const auto found = folder.warnings();
        ASSERT_EQ(found.size(), 1u) << testing::PrintToString(found);
        EXPECT_NE(found[0].find(c.where), std::string::npos) << found[0];
        EXPECT_NE(found[0].find(c.says), std::string::npos) << found[0];
    }
}

// What is not a slip stays quiet: a unit given, keys at the lane's ends,
// keys that repeat, scene time moved by the channels, keys of distance
// envelopes.
TEST(DescriptionChecks, IntendedTimesGiveNoWarning) {
    const std::string cases[] = {
        description(square, R"("unit": "rows", "lanes": [{"scene": "main", "start": 0, "end": 2}])"),
        description(square, R"("lanes": [{"scene": "main", "start": 0, "end": 0.5, "unit": "beats"}])"),
        description(R"([{"path": "M0 0 H1 V1 Z", "controllers": [{"type": "rotate", "angle": [[0, 0], [2, 90]]}]}])",
                    R"("unit": "rows", "lanes": [{"scene": "main", "start": 0, "end": 2}])"),
        description(
            R"([{"path": "M0 0 H1 V1 Z", "controllers": [{"type": "rotate", "angle": {"keys": [[0, 0], [40, 90]], "post": "repeat"}}]}])",
            R"("unit": "rows", "lanes": [{"scene": "main", "start": 0, "end": 2}])"),
        description(R"([{"path": "M0 0 H1 V1 Z", "controllers": [{"type": "rotate", "angle": [[0, 0], [40, 90]]}]}])",
                    R"("unit": "rows", "lanes": [{"scene": "main", "start": 0, "end": 2}],
                       "channels": {"sceneTimeScale": 20})"),
        description(R"([{"type": "model", "name": "p", "path": "M0 0 H1", "visible": false},
                        {"type": "pathClone", "sources": ["p"], "path": "M0 0 H100", "count": 4,
                         "scaleAlong": [[0, 1], [100, 2]]}])",
                    R"("unit": "rows", "lanes": [{"scene": "main", "start": 0, "end": 2}])"),
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        ComposeFolder folder;
        folder.writeSong();
        folder.write("demo.json", text);
        ASSERT_TRUE(folder.compose("demo.json", "out.tyx")) << testing::PrintToString(folder.errors());
        EXPECT_TRUE(folder.warnings().empty()) << testing::PrintToString(folder.warnings());
    }
}

// Without a song file the music is silence as long as the lanes, at the
// tempo given or the default one, and the player can open it.
TEST(DescriptionChecks, NoSongGivesSilentMusicOfTheLanesLength) {
    struct Case {
        std::string song; // the "song" member, or empty for none
        int rowsPerBeat;
        double seconds; // 32 beats at the tempo
    };
    const Case cases[] = {{"", 8, 16.0}, {R"("song": {"bpm": 60, "rowsPerBeat": 4, "title": "draft"},)", 4, 32.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.song);
        ComposeFolder folder;
        folder.write("demo.json", "{" + c.song + R"("unit": "beats", "scenes": {"main": {"nodes": [{"path": "M0 0 H1 V1 Z"}]}},
            "lanes": [{"scene": "main", "start": 0, "end": 24}, {"lane": 2, "scene": "main", "start": 8, "end": 32}]})");
        Built built(folder.file("demo.json"));
        ASSERT_TRUE(built.ok);
        EXPECT_TRUE(built.diagnostics.messages().empty());
        EXPECT_EQ(built.player.config().song.rowsPerBeat, c.rowsPerBeat);
        audio::Pcm pcm;
        std::string error;
        ASSERT_TRUE(audio::decodeAudio(built.player.music().songData, demo::Music::outputFrequency, pcm, error)) << error;
        EXPECT_NEAR(double(pcm.frameCount()) / demo::Music::outputFrequency, c.seconds, 0.01);
        float loudest = 0;
        for (float v : pcm.samples)
            loudest = std::max(loudest, std::fabs(v));
        EXPECT_EQ(loudest, 0.0f);
    }
}

// The background channels the description leaves out follow the scene on
// show (the lowest lane wins, gaps keep the last colour); a channel it sets
// stays its own.
TEST(DescriptionChecks, BackgroundChannelsFollowTheScenes) {
    ComposeFolder folder;
    folder.writeSong("song.wav", 4);
    folder.write("demo.json", R"({"song": {"file": "song.wav", "bpm": 120, "rowsPerBeat": 4},
        "scenes": {"red": {"background": "#ff0000", "nodes": []},
                   "blue": {"background": [0, 0, 1, 0.5], "nodes": []}},
        "lanes": [{"scene": "red", "start": 0, "end": 8}, {"lane": 1, "scene": "blue", "start": 4, "end": 12},
                  {"scene": "red", "start": 16, "end": 20}],
        "channels": {"backgroundGreen": 99}})");
    Built built(folder.file("demo.json"));
    ASSERT_TRUE(built.ok);
    using P = demo::DemoPlayer;
    auto colour = [&](double row) {
        return std::array<double, 4>{built.player.channel(P::BackgroundRed).evaluate(row),
                                     built.player.channel(P::BackgroundGreen).evaluate(row),
                                     built.player.channel(P::BackgroundBlue).evaluate(row),
                                     built.player.channel(P::BackgroundAlpha).evaluate(row)};
    };
    using C = std::array<double, 4>;
    EXPECT_EQ(colour(0), (C{255, 99, 0, 255}));
    EXPECT_EQ(colour(6), (C{255, 99, 0, 255}));      // both show: lane 0 is at the back
    EXPECT_EQ(colour(9), (C{0, 99, 255, 127.5}));    // only blue
    EXPECT_EQ(colour(14), (C{0, 99, 255, 127.5}));   // a gap keeps the last
    EXPECT_EQ(colour(17), (C{255, 99, 0, 255}));
}

// A reference to a paint that does not exist paints nothing, as in SVG; a
// fallback colour is used when one is given.
TEST(DescriptionChecks, MissingPaintReferencesPaintNothing) {
    ComposeFolder folder;
    folder.writeSong();
    folder.write("art.svg", R"x(<svg xmlns="http://www.w3.org/2000/svg">
        <rect id="lost" width="10" height="10" fill="url(#missing)"/>
        <rect id="kept" width="10" height="10" fill="url(#missing) #00ff00" stroke="url(#gone)"/></svg>)x");
    folder.write("demo.json", description(R"x([{"file": "art.svg"}, {"name": "own", "path": "M0 0 H1 V1 Z",
                                               "fill": "url(#sky)"}])x"));
    Built built(folder.file("demo.json"));
    std::string messages;
    for (const auto& m : built.diagnostics.messages())
        messages += compose::Diagnostics::format(m) + "\n";
    ASSERT_TRUE(built.ok) << messages;
    svg::Model* lost = built.find<svg::Model>("lost");
    ASSERT_TRUE(lost);
    EXPECT_FALSE(lost->fillPaint);
    EXPECT_FALSE(lost->strokePaint);
    svg::Model* kept = built.find<svg::Model>("kept");
    ASSERT_TRUE(kept && kept->fillPaint);
    EXPECT_EQ(kept->fillPaint->color(), math::Vec4(0, 1, 0, 1));
    EXPECT_FALSE(kept->strokePaint);
    svg::Model* own = built.find<svg::Model>("own");
    ASSERT_TRUE(own);
    EXPECT_FALSE(own->fillPaint);
    EXPECT_FALSE(own->strokePaint);
    int warned = 0;
    for (const auto& m : built.diagnostics.messages())
        warned += m.severity == compose::Diagnostics::Severity::Warning;
    EXPECT_EQ(warned, 4); // lost's fill, kept's fill and stroke, own's fill
}

TEST(DescriptionChecks, EditDistanceAndClosestMatch) {
    struct Case {
        const char *a, *b;
        size_t distance;
    };
    for (const Case& c : {Case{"", "", 0}, Case{"lanes", "lanes", 0}, Case{"Lanes", "lanes", 1},
                          Case{"strokeWdith", "strokeWidth", 1}, Case{"ned", "end", 1}, Case{"abc", "", 3},
                          Case{"kitten", "sitting", 3}})
        EXPECT_EQ(compose::editDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
    EXPECT_EQ(compose::closestMatch("colr", {"scale", "color", "rotate"}), "color");
    EXPECT_EQ(compose::closestMatch("xyz", {"scale", "color"}), "");
    // Short words allow one edit only: "end" is not a slip of "at".
    EXPECT_EQ(compose::closestMatch("at", {"end"}), "");
    EXPECT_EQ(compose::closestMatch(std::string(10000, 'x'), {"scale"}), "");
}

} // namespace
} // namespace tyx::test
