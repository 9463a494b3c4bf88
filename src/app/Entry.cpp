/*
 * Runs one Quorla under a log and turns its failure text, or any exception that escapes, into an
 * exit status and one line on standard error.
 */
#include "app/Entry.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "app/Quorla.h"
#include "core/Log.h"
#include "core/Object.h"

namespace tyx::app {

int runPlayer(const std::string& demoPath) {
    PlayerOptions options;
    options.demoPath = demoPath;
    return runPlayer(options);
}

int runPlayer(const PlayerOptions& options) {
    core::Log& log = core::Log::instance();
    log.open("demo.log");
    log.print("DEBUG-INIT: Object count %u\n", unsigned(core::Object::liveCount()));
    std::string failure;
    try {
        // An exception destroys the application while it unwinds, without close().
        auto application = std::make_unique<Quorla>(options);
        if (application->configure() && application->open()) {
            application->runFrameLoop();
            application->close();
        }
        // Read whether or not configure or open succeeded, so a refusal there that left a failure
        // text also ends in status 1.
        failure = application->failure();
        if (!failure.empty()) log.print("Application: %s", failure.c_str());
    } catch (const std::exception& e) {
        log.print("EXCEPTION: %s", e.what());
        failure = std::string("stopped by an error: ") + e.what();
    } catch (...) {
        log.write("EXCEPTION: UNKNOWN TYPE");
        failure = "stopped by an unknown error";
    }
    // The Quorla was destroyed when the try block ended, so this count is taken after its
    // destruction and can be compared with the first.
    log.print("DEBUG-TERM: Object count %u\n", unsigned(core::Object::liveCount()));
    log.close();
    if (failure.empty()) return 0;
    std::fprintf(stderr, "tyxplay: %s\n", failure.c_str());
    return 1;
}

} // namespace tyx::app
