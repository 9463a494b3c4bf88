#pragma once

#include <string>
#include <vector>

namespace tyx::tools {

// Sends the process log to a private temporary file for the capture's
// lifetime, so that the tool can show what the player logged: the reason of
// a failed load, a shader's compile error.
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
    // Empty when there is none.
    std::string firstReason(size_t mark = 0) const;

private:
    std::string path_;
};

} // namespace tyx::tools
