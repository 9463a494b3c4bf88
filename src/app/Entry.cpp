#include "app/Entry.h"

#include <exception>
#include <memory>

#include "app/Quorla.h"
#include "core/Log.h"
#include "core/Object.h"

namespace tyx::app {

int runPlayer(const std::string& demoPath) {
    core::Log& log = core::Log::instance();
    log.open("demo.log");
    log.print("DEBUG-INIT: Object count %u\n", unsigned(core::Object::liveCount()));
    try {
        // An exception destroys the application while it unwinds, without close().
        auto application = std::make_unique<Quorla>(demoPath);
        if (application->configure() && application->open()) {
            application->runFrameLoop();
            application->close();
        }
    } catch (const std::exception& e) {
        log.print("EXCEPTION: %s", e.what());
    } catch (...) {
        log.write("EXCEPTION: UNKNOWN TYPE");
    }
    log.print("DEBUG-TERM: Object count %u\n", unsigned(core::Object::liveCount()));
    log.close();
    return 0;
}

} // namespace tyx::app
