// tyx-inspect: looks into demo files and into what this build can read.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "CountingStreamBuf.h"
#include "DemoCheck.h"
#include "LogCapture.h"
#include "Report.h"
#include "core/Factory.h"
#include "io/ChunkHeader.h"
#include "io/GZFileBuf.h"
#include "core/Log.h"
#include "core/Ref.h"
#include "demo/DemoConfig.h"
#include "demo/DemoPlayer.h"

namespace {

constexpr const char* usage = R"(usage: tyx-inspect [--json | --check | --write OUT] DEMO
       tyx-inspect --classes
       tyx-inspect --help

Reads a demo file (gzip when its name ends in ".tyz", plain otherwise).

  (no option)  print a summary: scenes with their node trees, images, fonts,
               lanes, triggers, effects, channels, configuration, song, samples
  --json       the same summary as JSON
  --check      load and validate everything that needs no window: the
               demo reads and links, a gzip stream is whole (its check value
               and length), the song and every sample decode in full, every
               model prepares within its budgets, the custom effects' shaders
               compile (when an OpenGL context can be made without a window;
               else it says that it skipped them). Exit status 0 for a good
               file; 1 with the reason in one line for a bad one
  --write OUT  read the file and write it back to OUT (gzip for ".tyz")
  --classes    list every class this build can read from a demo file
)";

// Lists the registered classes, making one object of each to prove that its
// creator is linked in and makes the class it claims.
int listClasses() {
    // A class passes only if the factory makes an object and then maps that object back to the
    // same name. A creator that returns null or another class is flagged.
    auto& factory = tyx::core::Factory::instance();
    int failures = 0;
    for (const std::string& name : factory.registeredClasses()) {
        tyx::core::Ref<tyx::core::Object> object(factory.create(name));
        const bool ok = object && factory.classNameOf(*object) == name;
        std::printf("%s%s\n", name.c_str(), ok ? "" : "  (creator broken)");
        failures += ok ? 0 : 1;
    }
    // Exit status 1 when any creator failed.
    return failures ? 1 : 0;
}

// Returns 1 so that callers can write return fail(...) directly.
int fail(const std::string& message) {
    std::fprintf(stderr, "tyx-inspect: %s\n", message.c_str());
    return 1;
}

// Reasons are shown in one line: a log entry may hold several (a compiler's
// messages).
std::string oneLine(std::string text) {
    // Keeps the text before the first newline; text without one comes back whole.
    if (const size_t newline = text.find('\n'); newline != std::string::npos) text.resize(newline);
    return text;
}

// The suffix test is case-sensitive, so "x.TYZ" is read as a plain file.
bool isGzipName(const std::string& path) { return path.size() >= 4 && path.compare(path.size() - 4, 4, ".tyz") == 0; }

// Loads the demo as the player does, through a counting stream so that a
// failure can name the byte where reading stopped. For a gzip file the rest
// of the stream is read too: its trailer (check value and length) is only
// met at the end. False with the first reason the log gives.
bool loadDemo(const std::string& input, tyx::demo::DemoPlayer& player, const tyx::tools::LogCapture& log,
              std::string& reason) {
    std::unique_ptr<tyx::io::GZInputStream> gz;
    std::unique_ptr<std::ifstream> plain;
    std::streambuf* source = nullptr;
    // Snapshot of the mismatch count, so that only mismatches from this load are added to the
    // reason.
    const uint64_t mismatchesBefore = tyx::io::lastHeaderMismatch().count;
    if (isGzipName(input)) {
        gz = std::make_unique<tyx::io::GZInputStream>(input);
        // Caps the inflated bytes at the player's file limit, so a small gzip file that expands
        // hugely stops at the limit.
        gz->rdbuf()->setReadLimit(player.fileLimit);
        if (!gz->fail()) source = gz->rdbuf();
    } else {
        std::error_code error;
        // A plain file is size-checked before reading. If its size cannot be read, the check is
        // skipped and the load goes on.
        if (const uintmax_t size = std::filesystem::file_size(input, error); !error && size > player.fileLimit) {
            reason = "the file is " + std::to_string(size) + " bytes, more than the " +
                     std::to_string(player.fileLimit) + " a demo may hold";
            return false;
        }
        plain = std::make_unique<std::ifstream>(input, std::ios::binary);
        if (*plain) source = plain->rdbuf();
    }
    if (!source) {
        reason = "cannot open the file";
        return false;
    }
    // Wraps the real buffer so that position() reports how many bytes the parser consumed, even
    // when loadFrom fails.
    tyx::tools::CountingStreamBuf counting(*source);
    std::istream in(&counting);
    bool loaded = false;
    // Exceptions are written to the log, so their reason is picked up from the log like any other
    // failure.
    try {
        loaded = player.loadFrom(in, input);
    } catch (const std::exception& e) {
        tyx::core::Log::instance().write(e.what());
    } catch (...) {
        tyx::core::Log::instance().write("Caught exception while loading demo.");
    }
    // Taken before the gzip trailer is drained, so the reported byte is where the parser itself
    // stopped.
    const uint64_t stoppedAt = counting.position();
    if (loaded && gz) {
        // Clears any eof or fail bits left by the parse, then reads to the end. The gzip buffer
        // thus reaches its trailer and can report a bad check value or length through
        // streamError().
        in.clear();
        in.ignore(std::numeric_limits<std::streamsize>::max());
        if (!gz->rdbuf()->streamError().empty() || gz->rdbuf()->readLimitHit()) loaded = false;
    }
    if (loaded) return true;
    // A failed load leaves the player reset.
    player.reset();
    // Reads that ran into the inflation limit's cut log after its line.
    if (gz && gz->rdbuf()->readLimitHit())
        reason = "GZ: the file inflates past " + std::to_string(player.fileLimit) + " bytes; reading stopped";
    else
        reason = tyx::io::withHeaderMismatch(oneLine(log.firstReason()), mismatchesBefore);
    // Fallback when neither the limit nor the log names a cause. A plain file whose parse stopped
    // after 100 bytes ends its reason with " (stopped at byte 100)".
    if (reason.empty()) reason = "the file ended early or holds other data";
    reason += " (stopped at byte " + std::to_string(stoppedAt) + (gz ? " of the inflated stream)" : ")");
    return false;
}

// The checks beyond the load; prints the first failure in one line.
int checkDemo(const std::string& input, tyx::demo::DemoPlayer& player, const tyx::tools::LogCapture& log) {
    tyx::tools::DemoCheck check(player, log);
    std::string reason;
    // Checks run in order: audio, geometry, then shaders. The first failing check skips the rest,
    // and its reason is printed.
    if (!check.audio(reason) || !check.geometry(reason) || !check.shaders(reason)) {
        std::fprintf(stderr, "tyx-inspect: \"%s\" fails the check: %s\n", input.c_str(), oneLine(reason).c_str());
        return 1;
    }
    std::printf("%s: ok\n", input.c_str());
    // Notes from the check are printed under the ok line, only when every check passed.
    for (const std::string& note : check.notes())
        std::printf("  %s\n", note.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // --help, -h and --classes count only as the sole argument; combined with anything else, the
    // loop rejects them as unknown options.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (args.size() == 1 && args[0] == "--classes") return listClasses();

    std::string mode, output, input;
    // If several of --json, --check and --write are given, the last one sets the mode. Exit status
    // 2 marks usage errors and 1 a bad file.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--json" || a == "--check") {
            mode = a;
        } else if (a == "--write") {
            // The comma operator discards fail's 1, so a usage error exits with 2.
            if (i + 1 >= args.size()) return fail("--write needs an output file\n" + std::string(usage)), 2;
            mode = a;
            output = args[++i];
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "tyx-inspect: unknown option %s\n%s", a.c_str(), usage);
            return 2;
        } else if (input.empty()) {
            input = a;
        } else {
            std::fprintf(stderr, "tyx-inspect: one demo file at a time\n%s", usage);
            return 2;
        }
    }
    if (input.empty()) {
        std::fputs(usage, stderr);
        return 2;
    }
    std::error_code error;
    // These checks give a plain cause (missing, folder, unreadable, empty) before any parsing is
    // tried.
    if (!std::filesystem::exists(input, error)) return fail("cannot find \"" + input + "\"");
    if (std::filesystem::is_directory(input, error)) return fail("\"" + input + "\" is a folder, not a demo file");
    if (!std::ifstream(input, std::ios::binary))
        return fail("cannot read \"" + input + "\": " + std::strerror(errno));
    // An empty file is rejected only when its size could be read; otherwise loadDemo reports the
    // failure.
    if (std::filesystem::file_size(input, error) == 0 && !error)
        return fail("\"" + input + "\" is empty, not a demo file");

    tyx::tools::LogCapture log;
    tyx::demo::DemoConfig config;
    tyx::demo::DemoPlayer player(&config);
    std::string reason;
    if (!loadDemo(input, player, log, reason)) {
        std::fprintf(stderr, "tyx-inspect: \"%s\" is not a valid demo file: %s\n", input.c_str(), reason.c_str());
        // The whole log, for the cases one line does not explain.
        if (mode != "--check") std::fprintf(stderr, "%s", log.text().c_str());
        return 1;
    }

    // --check and --write act on the loaded player and print no summary.
    if (mode == "--check") return checkDemo(input, player, log);
    if (mode == "--write") {
        if (!player.save(output)) return fail("cannot write \"" + output + "\"");
        return 0;
    }
    // Without a mode, the same report is printed as text; with --json it is dumped as JSON with
    // two-space indents.
    const auto report = tyx::tools::describeDemo(player);
    if (mode == "--json")
        std::cout << report.dump(2) << "\n";
    else
        std::cout << tyx::tools::formatReport(report);
    return 0;
}
