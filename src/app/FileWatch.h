#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tyx::app {

// Tells when any of a few files changed, by polling their modification time
// and size (no notification service needed, and a file replaced by a rename
// is seen like one rewritten in place). A change is reported once the file
// has looked the same on two polls in a row, so that a file still being
// written is not taken half-way.
class FileWatch {
public:
    static constexpr double pollInterval = 0.2; // seconds between looks

    // Starts watching `paths` as they are now (missing files included: their
    // appearance is a change).
    void watch(std::vector<std::string> paths);
    // Looks at the files when `now` (seconds, any steady origin) is at least
    // pollInterval past the last look; true once when a change has settled.
    bool poll(double now);
    const std::vector<std::string>& paths() const { return paths_; }

private:
    struct Stamp {
        int64_t modified = -1; // nanoseconds since the epoch; -1: missing
        int64_t size = -1;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp stampOf(const std::string& path);

    std::vector<std::string> paths_;
    std::vector<Stamp> settled_; // as last reported (or as at watch())
    std::vector<Stamp> seen_;    // at the last look
    double lastLook_ = -1e300;
};

} // namespace tyx::app
