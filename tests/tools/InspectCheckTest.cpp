// tyx-inspect --check on demos made in the test: a playable one passes, and
// each kind of damage the player would meet only later fails with its
// reason in one line. Also the summary's seconds, beats and song length.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "audio/Codec.h"
#include "demo/CustomShaderEffect.h"
#include "demo/DemoBuilder.h"
#include "demo/DemoConfig.h"
#include "demo/DemoPlayer.h"
#include "svg/Group.h"
#include "svg/Model.h"
#include "support/Command.h"
#include "support/TempDir.h"
#include "vg/Paint.h"
#include "vg/Path.h"

namespace tyx::test {
namespace {

using core::Ref;

CommandRun inspect(const std::string& arguments) {
    return runCommand(std::string(TYX_INSPECT) + " " + arguments);
}

std::vector<uint8_t> tone(double seconds, audio::FileFormat format) {
    std::vector<float> samples;
    const int rate = 44100; // the output rate: no conversion, exact lengths
    for (int i = 0; i < int(seconds * rate); ++i)
        samples.push_back(0.25f * float(std::sin(i * 2 * M_PI * 330 / rate)));
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(audio::encodeAudio(samples, 1, rate, format, bytes, error)) << error;
    return bytes;
}

// What to put into the demo besides a square, a FLAC song and a WAV sample.
struct Extras {
    std::string fragmentShader; // an effect with this fragment shader, when not empty
    float geometryScale = 0;    // a model of many circles drawn at this scale, when above 0
};

// The player replaces the "#version" line; a shader without one is GLSL 1.10.
const char* const goodVertex =
    "#version 460 core\nin vec2 POSITION; void main() { gl_Position = vec4(POSITION, 0.0, 1.0); }\n";
const char* const goodFragment = "#version 460 core\nout vec4 colour; void main() { colour = vec4(1.0); }\n";

// Eighty circles in one path: at a large scale each arc flattens into the
// most segments an arc may have, together past the budget of one path.
Ref<vg::Path> manyCircles() {
    std::vector<uint8_t> commands;
    std::vector<float> coordinates;
    for (int i = 0; i < 80; ++i) {
        Ref<vg::Path> circle = demo::make::circle({float(10 * i), 0}, 4);
        commands.insert(commands.end(), circle->commands().begin(), circle->commands().end());
        coordinates.insert(coordinates.end(), circle->coordinates().begin(), circle->coordinates().end());
    }
    return demo::make::path(commands, coordinates);
}

std::string writeDemo(const TempDir& dir, const std::string& name, const Extras& extras = {}) {
    demo::DemoConfig config;
    demo::DemoPlayer player(&config);
    demo::DemoBuilder builder(player);
    Ref<svg::Group> root = demo::make::group("main");
    root->appendChild(demo::make::model("box", demo::make::rectangle(100, 100, 200, 100),
                                        demo::make::solid({1, 0, 0, 1}), demo::make::solid({0, 0, 0, 1}), 4));
    if (extras.geometryScale > 0) {
        Ref<svg::Model> heavy = demo::make::model("heavy", manyCircles(), demo::make::solid({0, 0, 1, 1}));
        heavy->setGeometryScale(extras.geometryScale);
        root->appendChild(heavy);
    }
    builder.addScene("main", root);
    builder.addLaneEntry(0, "main", 4, 12); // rows: beats 1 to 3, 0.5 s to 1.5 s at 120 bpm
    builder.setSong(tone(2.0, audio::FileFormat::Flac), 120, 4, "check");
    Ref<demo::DemoSample> hit = builder.addSample("hit", tone(0.1, audio::FileFormat::Wav));
    builder.addTrigger(hit, 6);
    if (!extras.fragmentShader.empty()) {
        Ref<demo::CustomShaderEffect> effect(new demo::CustomShaderEffect);
        effect->name = "glow";
        effect->vertexSource = goodVertex;
        effect->fragmentSource = extras.fragmentShader;
        builder.addEffect(effect);
    }
    const std::string path = dir.file(name);
    EXPECT_TRUE(player.save(path));
    return path;
}

size_t lineCount(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

TEST(InspectCheck, APlayableDemoPasses) {
    TempDir dir;
    for (const char* name : {"good.tyx", "good.tyz"}) {
        const CommandRun run = inspect("--check " + writeDemo(dir, name, {goodFragment}));
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(": ok\n"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("song: FLAC, 2 s, decoded"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("1 sample(s) decoded"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("glyph(s) prepared within their budgets"), std::string::npos) << run.output;
        // Compiled, or said to be skipped when no context can be made.
        EXPECT_TRUE(run.output.find("1 effect program(s) compiled") != std::string::npos ||
                    run.output.find("shader compilation skipped") != std::string::npos)
            << run.output;
    }
}

// The song's bytes in the demo file damaged in place: the file still
// reads, the song no longer decodes.
TEST(InspectCheck, ADamagedSongFails) {
    TempDir dir;
    const std::string path = writeDemo(dir, "song.tyx");
    std::string bytes = readFile(path);
    const size_t flac = bytes.find("fLaC");
    ASSERT_NE(flac, std::string::npos);
    for (size_t i = flac + 200; i < flac + 400 && i < bytes.size(); ++i)
        bytes[i] = char(bytes[i] ^ 0x5a);
    writeFile(path, bytes);
    const CommandRun run = inspect("--check " + path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(lineCount(run.output), 1u) << run.output;
    EXPECT_NE(run.output.find("fails the check: the song (FLAC, "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("cannot be decoded"), std::string::npos) << run.output;
}

TEST(InspectCheck, ASongThatIsNotAudioFails) {
    TempDir dir;
    demo::DemoConfig config;
    demo::DemoPlayer player(&config);
    demo::DemoBuilder builder(player);
    builder.addScene("main", demo::make::group("main"));
    builder.setSong(std::vector<uint8_t>(300, 7));
    ASSERT_TRUE(player.save(dir.file("fake.tyx")));
    const CommandRun run = inspect("--check " + dir.file("fake.tyx"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(lineCount(run.output), 1u) << run.output;
    EXPECT_NE(run.output.find("the song (unknown, 300 bytes) cannot be decoded"), std::string::npos) << run.output;
}

// A gzip stream's end holds the CRC-32 of the data and its length: a stream
// cut before it or with either changed is damaged, even when the objects
// before it read well.
TEST(InspectCheck, ADamagedGzipStreamFails) {
    TempDir dir;
    const std::string whole = readFile(writeDemo(dir, "whole.tyz"));
    ASSERT_GT(whole.size(), 8u);
    struct Case {
        const char* what;
        std::string bytes;
        const char* says;
    };
    std::string crc = whole, length = whole;
    crc[crc.size() - 6] = char(crc[crc.size() - 6] ^ 0x01);
    length[length.size() - 2] = char(length[length.size() - 2] ^ 0x01);
    const Case cases[] = {
        {"no trailer", whole.substr(0, whole.size() - 8), "unexpected end of file"},
        {"half a trailer", whole.substr(0, whole.size() - 4), "unexpected end of file"},
        {"wrong check value", crc, "incorrect data check"},
        {"wrong length", length, "incorrect length check"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir.file("damaged.tyz"), c.bytes);
        const CommandRun run = inspect("--check " + dir.file("damaged.tyz"));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(lineCount(run.output), 1u) << run.output;
        EXPECT_NE(run.output.find("GZ: the compressed stream is damaged"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
}

TEST(InspectCheck, AShaderThatDoesNotCompileFails) {
    TempDir dir;
    const std::string path = writeDemo(dir, "shader.tyx", {"#version 460 core\nout vec4 colour; void main() { colour = vec4(1.0) }\n"});
    const CommandRun run = inspect("--check " + path);
    if (run.output.find("shader compilation skipped") != std::string::npos)
        GTEST_SKIP() << "no OpenGL context without a window here: " << run.output;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(lineCount(run.output), 1u) << run.output;
    EXPECT_NE(run.output.find("fails the check: the effect \"glow\" does not compile: "), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("error"), std::string::npos) << run.output;
}

TEST(InspectCheck, GeometryPastItsBudgetFails) {
    TempDir dir;
    const CommandRun fine = inspect("--check " + writeDemo(dir, "fine.tyx", {"", 1}));
    EXPECT_EQ(fine.status, 0) << fine.output;
    const CommandRun run = inspect("--check " + writeDemo(dir, "heavy.tyx", {"", 100000}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(lineCount(run.output), 1u) << run.output;
    EXPECT_NE(run.output.find("the fill of \"heavy\" in the scene \"main\" does not prepare within its budget: PATH: "
                              "flattening needs more than"),
              std::string::npos)
        << run.output;
}

// A file that does not load: one line with the first reason and where
// reading stopped.
TEST(InspectCheck, AFailedLoadNamesTheReasonAndTheByte) {
    TempDir dir;
    const std::string bytes = readFile(writeDemo(dir, "whole.tyx"));
    writeFile(dir.file("cut.tyx"), bytes.substr(0, bytes.size() / 2));
    const CommandRun run = inspect("--check " + dir.file("cut.tyx"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(lineCount(run.output), 1u) << run.output;
    EXPECT_NE(run.output.find("is not a valid demo file: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("(stopped at byte " + std::to_string(bytes.size() / 2) + ")"), std::string::npos)
        << run.output;
    // The progress lines of the load are not the reason.
    EXPECT_EQ(run.output.find("registered"), std::string::npos) << run.output;
}

TEST(InspectCheck, SummaryGivesSecondsBeatsAndTheSong) {
    TempDir dir;
    const std::string path = writeDemo(dir, "demo.tyx");
    const CommandRun text = inspect(path);
    ASSERT_EQ(text.status, 0) << text.output;
    for (const char* expected : {"lane 0: \"main\" rows 4 to 12, beats 1 to 3, 0.5 s to 1.5 s",
                                 "row 6: \"hit\" volume 1 pan 0 (beat 1.5, 0.75 s)",
                                 "Song: ", "bytes, FLAC, 2 s (16 rows, 4 beats)", "\"hit\" ", "bytes, WAV, 0.1 s"})
        EXPECT_NE(text.output.find(expected), std::string::npos) << expected << "\n" << text.output;

    const CommandRun json = inspect("--json " + path);
    ASSERT_EQ(json.status, 0) << json.output;
    const auto report = nlohmann::json::parse(json.output);
    EXPECT_EQ(report["lanes"][0]["seconds"], nlohmann::json::array({0.5, 1.5}));
    EXPECT_EQ(report["lanes"][0]["beats"], nlohmann::json::array({1.0, 3.0}));
    EXPECT_EQ(report["triggers"][0]["seconds"], 0.75);
    EXPECT_EQ(report["song"]["format"], "FLAC");
    EXPECT_NEAR(report["song"]["seconds"].get<double>(), 2.0, 1e-3);
    EXPECT_NEAR(report["song"]["rows"].get<double>(), 16.0, 1e-2);
    EXPECT_EQ(report["samples"][0]["format"], "WAV");
}

} // namespace
} // namespace tyx::test
