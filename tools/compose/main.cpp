// tyx-compose: builds a demo file from a timeline description.

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "compose/Compose.h"

namespace {

// Printed to stderr after bad arguments and to stdout ahead of the help text.
const char* const usage = "usage: tyx-compose [--watch] DESCRIPTION.json -o OUT.tyx|OUT.tyz";

const char* const help = "Builds a demo file from a timeline description (JSON) and the SVG art,\n"
                         "song, samples and shaders it names. See tools/compose/README.md.\n"
                         "\n"
                         "  -o, --output FILE  the demo file to write; \".tyz\" is gzip-compressed\n"
                         "  -w, --watch        rebuild whenever the description or a file it uses\n"
                         "                     changes (Ctrl+C ends)\n"
                         "  -h, --help         this text\n"
                         "\n"
                         "Messages name the file and the line (SVG) or the JSON path. No demo file\n"
                         "is written when there is an error; the exit status is then 1. An unknown\n"
                         "key is an error (with the closest known key when the slip is small);\n"
                         "likely slips are warnings: a lane or trigger after the song's end, a lane\n"
                         "shorter than a beat when no unit was given, an envelope key when no lane\n"
                         "shows its scene.\n";

// Atomic so that the store made by the signal handler is seen by the watch loop, which polls it
// every 300 ms.
std::atomic<bool> stopRequested{false};

// Only sets the flag, so a build already in progress finishes before the loop exits.
void onInterrupt(int) { stopRequested = true; }

struct Arguments {
    std::string description, output;
    bool watch = false;
};

// 0: go on, 1: bad arguments, 2: help shown.
int parseArguments(int argc, char** argv, Arguments& args) {
    // Example: "a.json -o out.tyz" sets description "a.json" and output "out.tyz" and returns 0.
    // "-h" returns at once when reached, but an error that appears earlier on the command line
    // wins over it.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") return 2;
        if (a == "-w" || a == "--watch") {
            args.watch = true;
        } else if (a == "-o" || a == "--output") {
            // "-o" as the last argument has no file name to take; a repeated "-o" replaces the
            // earlier output.
            if (i + 1 >= argc) return 1;
            args.output = argv[++i];
        } else if (!a.empty() && a[0] == '-') {
            std::cerr << "tyx-compose: unknown option " << a << '\n';
            return 1;
        } else if (args.description.empty()) {
            args.description = a;
        } else {
            std::cerr << "tyx-compose: more than one description given\n";
            return 1;
        }
    }
    // Both the description and the output are required; missing either one means bad arguments.
    return args.description.empty() || args.output.empty() ? 1 : 0;
}

bool build(const Arguments& args, std::vector<std::string>& dependencies) {
    tyx::compose::Diagnostics diagnostics;
    // Cleared first, so the list holds only what this build reports and not files from an earlier
    // build.
    dependencies.clear();
    const bool ok = tyx::compose::composeDemo(args.description, args.output, diagnostics, dependencies);
    // Printed whether or not the build succeeded, so warnings from a good build are shown too.
    diagnostics.print(std::cerr);
    if (!ok) std::cerr << "tyx-compose: " << diagnostics.errorCount() << " error(s); no demo file written\n";
    return ok;
}

using Stamp = std::filesystem::file_time_type;

// A file whose time cannot be read gets Stamp::min(), so deleting a file, or restoring it, still
// counts as a change.
std::vector<Stamp> stamps(const std::vector<std::string>& files) {
    std::vector<Stamp> result;
    for (const std::string& file : files) {
        std::error_code error;
        const Stamp t = std::filesystem::last_write_time(file, error);
        result.push_back(error ? Stamp::min() : t);
    }
    return result;
}

std::string clock() {
    const std::time_t now = std::time(nullptr);
    char text[16];
    // "HH:MM:SS" is 8 characters plus the terminator, which fits in the 16-byte buffer.
    std::strftime(text, sizeof text, "%H:%M:%S", std::localtime(&now));
    return text;
}

int watch(const Arguments& args) {
    // The handlers are installed before the first build, so Ctrl+C during that build also ends the
    // loop afterwards instead of killing the process.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    std::vector<std::string> dependencies;
    bool ok = build(args, dependencies);
    std::cout << clock() << (ok ? " built " + args.output : std::string(" build failed")) << "; watching "
              << dependencies.size() << " file(s), Ctrl+C ends" << std::endl;
    std::vector<Stamp> seen = stamps(dependencies);
    while (!stopRequested) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Vector equality compares the files in order, so a change in any single time stops the
        // skip.
        if (stamps(dependencies) == seen) continue;
        // Let an editor finish writing before reading.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ok = build(args, dependencies);
        // The dependencies were just rebuilt, so new files named by an edited description are
        // watched from now on.
        seen = stamps(dependencies);
        std::cout << clock() << (ok ? " rebuilt " + args.output : std::string(" rebuild failed")) << std::endl;
    }
    std::cout << "tyx-compose: watch ended" << std::endl;
    // Ends with status 0 even when the last build failed.
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Arguments args;
    switch (parseArguments(argc, argv, args)) {
    // Bad arguments exit with status 2 even though parseArguments reported them as 1; a single
    // failed build exits with 1.
    case 1: std::cerr << usage << '\n'; return 2;
    case 2: std::cout << usage << "\n\n" << help; return 0;
    default: break;
    }
    if (args.watch) return watch(args);
    std::vector<std::string> dependencies;
    return build(args, dependencies) ? 0 : 1;
}
