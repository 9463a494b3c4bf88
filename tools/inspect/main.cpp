// tyx-inspect: looks into demo files and into what this build can read.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Report.h"
#include "core/Factory.h"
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
  --check      load and validate only; exit status 0 for a good file, 1 with
               the reason for a bad one
  --write OUT  read the file and write it back to OUT (gzip for ".tyz")
  --classes    list every class this build can read from a demo file
)";

// Lists the registered classes, making one object of each to prove that its
// creator is linked in and makes the class it claims.
int listClasses() {
    auto& factory = tyx::core::Factory::instance();
    int failures = 0;
    for (const std::string& name : factory.registeredClasses()) {
        tyx::core::Ref<tyx::core::Object> object(factory.create(name));
        const bool ok = object && factory.classNameOf(*object) == name;
        std::printf("%s%s\n", name.c_str(), ok ? "" : "  (creator broken)");
        failures += ok ? 0 : 1;
    }
    return failures ? 1 : 0;
}

// The player's log goes to a private file, so that the reason of a failed
// load can be shown.
class CapturedLog {
public:
    CapturedLog() {
        char name[] = "/tmp/tyx-inspect-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        path_ = name;
        tyx::core::Log::instance().open(path_);
    }
    ~CapturedLog() {
        tyx::core::Log::instance().close();
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    std::string text() const {
        std::ifstream in(path_);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }

private:
    std::string path_;
};

int fail(const std::string& message) {
    std::fprintf(stderr, "tyx-inspect: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (args.size() == 1 && args[0] == "--classes") return listClasses();

    std::string mode, output, input;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--json" || a == "--check") {
            mode = a;
        } else if (a == "--write") {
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
    if (!std::filesystem::exists(input, error)) return fail("cannot find \"" + input + "\"");
    if (std::filesystem::is_directory(input, error)) return fail("\"" + input + "\" is a folder, not a demo file");
    if (!std::ifstream(input, std::ios::binary)) return fail("cannot read \"" + input + "\"");

    CapturedLog log;
    tyx::demo::DemoConfig config;
    tyx::demo::DemoPlayer player(&config);
    if (!player.tryLoad(input)) {
        std::string reason = log.text();
        if (reason.empty()) reason = "the file is not a demo file (it ended early or holds other data)\n";
        std::fprintf(stderr, "tyx-inspect: \"%s\" is not a valid demo file:\n%s", input.c_str(), reason.c_str());
        return 1;
    }

    if (mode == "--check") {
        std::printf("%s: ok\n", input.c_str());
        return 0;
    }
    if (mode == "--write") {
        if (!player.save(output)) return fail("cannot write \"" + output + "\"");
        return 0;
    }
    const auto report = tyx::tools::describeDemo(player);
    if (mode == "--json")
        std::cout << report.dump(2) << "\n";
    else
        std::cout << tyx::tools::formatReport(report);
    return 0;
}
