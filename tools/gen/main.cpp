// tyx-gen: makes the data the player needs from nothing but code: the five
// data textures, the synthesised song and hit, and the first playable demo.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "DemoScene.h"
#include "Song.h"
#include "Textures.h"
#include "core/Log.h"
#include "demo/DemoBuilder.h"
#include "demo/DemoConfig.h"
#include "golden/GoldenCase.h"
#include "demo/DemoPlayer.h"

namespace {

// Written to stderr; each caller returns 2 after printing it.
void usage() {
    std::fputs("usage: tyx-gen data FOLDER\n"
               "           writes FOLDER/data/{color_grad,color_lut,noise,perlin,bluenoise256}.png,\n"
               "           the song FOLDER/data/tyx_theme_bpm_120.ogg and FOLDER/data/hit.ogg\n"
               "       tyx-gen demo OUT.tyx [--seconds N]\n"
               "           writes the demo (song of N seconds, default 60; a \".tyz\" name is gzipped)\n"
               "       tyx-gen golden FOLDER\n"
               "           writes one small demo per streamed class, FOLDER/<Class>.tyx\n",
               stderr);
}

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // If the file failed to open, the write and close fail too, and the check below reports it.
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    // The stream state is read after close, so a failed final flush also counts as a failure.
    if (!out) std::fprintf(stderr, "tyx-gen: cannot write %s\n", path.c_str());
    return bool(out);
}

int makeData(const std::string& folder) {
    // If the textures fail, no audio is synthesised at all.
    if (!tyx::gen::writeDataTextures(folder)) return 1;
    constexpr int frequency = tyx::demo::Music::outputFrequency;
    const std::filesystem::path data = std::filesystem::path(folder) / "data";
    // The song is 60 seconds at 120 beats per minute, and songFileName(120) below names the file
    // after the same tempo.
    const auto song = tyx::gen::encodeOgg(tyx::gen::synthesiseSong(60, 120, frequency), frequency);
    const auto hit = tyx::gen::encodeOgg(tyx::gen::synthesiseHit(frequency), frequency);
    // An empty encoding counts as failure, and it is checked before either file is written.
    if (song.empty() || hit.empty()) return 1;
    // The && short-circuits, so if the song cannot be written the hit is not attempted.
    return writeBytes((data / tyx::gen::songFileName(120)).string(), song) &&
                   writeBytes((data / "hit.ogg").string(), hit)
               ? 0
               : 1;
}

// Each case is built into a player of its own, so that no case sees
// another's scenes, configuration or effects.
int makeGolden(const std::string& folder) {
    int failures = 0;
    // A failed save is counted and the loop goes on, so one unwritable file does not stop the
    // other cases.
    for (const auto& c : tyx::gen::golden::cases()) {
        tyx::demo::DemoConfig config;
        tyx::demo::DemoPlayer player(&config);
        tyx::demo::DemoBuilder builder(player);
        c.build(builder);
        const std::string path = (std::filesystem::path(folder) / (tyx::gen::golden::fileStem(c.className) + ".tyx")).string();
        if (!player.save(path)) {
            std::fprintf(stderr, "tyx-gen: cannot write %s\n", path.c_str());
            ++failures;
        }
    }
    return failures ? 1 : 0;
}

int makeDemo(const std::string& out, double seconds) {
    tyx::gen::DemoOptions options;
    options.songSeconds = seconds;
    // Unlike the golden cases, the demo is built into the shared player instance.
    tyx::demo::DemoPlayer& player = tyx::demo::DemoPlayer::instance();
    player.config().song.songPath = "data\\" + tyx::gen::songFileName(options.beatsPerMinute);
    if (!tyx::gen::buildDemo(player, options)) return 1;
    if (!player.save(out)) {
        std::fprintf(stderr, "tyx-gen: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        usage();
        return 2;
    }
    const std::string mode = argv[1];
    // Extra arguments after "data" or "golden" fall through to the usage message at the end.
    if (mode == "data" && argc == 3) return makeData(argv[2]);
    if (mode == "golden" && argc == 3) return makeGolden(argv[2]);
    if (mode == "demo") {
        double seconds = 60;
        for (int i = 3; i < argc; ++i) {
            const std::string arg = argv[i];
            // A trailing "--seconds" with no value takes the else branch and prints usage.
            if (arg == "--seconds" && i + 1 < argc) {
                char* end = nullptr;
                seconds = std::strtod(argv[++i], &end);
                // *end rejects text after the number, so "90s" fails. The negated range test also
                // rejects NaN, and an empty value parses as 0 and fails the range.
                if (!end || *end || !(seconds >= 1 && seconds <= 600)) {
                    std::fputs("tyx-gen: --seconds takes a number from 1 to 600\n", stderr);
                    return 2;
                }
            } else {
                usage();
                return 2;
            }
        }
        return makeDemo(argv[2], seconds);
    }
    usage();
    return 2;
}
