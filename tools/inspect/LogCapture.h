#pragma once

#include <string>
#include <vector>

namespace tyx::tools {

// Keeps the process log in memory for the capture's lifetime, so that the
// tool can show what the player logged: the reason of a failed load, a
// shader's compile error. The log goes to an anonymous memory file: nothing
// is written to disk, and nothing is left behind however the tool ends.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Everything logged so far.
    std::string text() const;
    // The lines logged so far, without their indent.
    std::vector<std::string> lines() const;
    // The first line logged after the first `mark` lines that says what went
    // wrong: the progress lines of a load (scenes registered, envelope
    // storage grown, the demo loaded), "IO: file offset" lines and the
    // "file : function +line" headers of error entries are passed over.
    // Empty when there is none. Without a memory file (a system that has
    // none) the log keeps only its last line, which stands in for it.
    std::string firstReason(size_t mark = 0) const;

private:
    int fd_ = -1; // the memory file, -1 when it could not be made
};

} // namespace tyx::tools
