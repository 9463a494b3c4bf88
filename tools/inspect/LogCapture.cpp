/*
 * Sends the process log to an anonymous memory file for as long as the capture lives, and reads it
 * back. The constructor points core::Log at the file through its /proc/self/fd path. text() reads
 * the whole file, lines() splits it and strips the indent, and firstReason() picks the first line
 * after a mark that is not routine output.
 */
#include "LogCapture.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <sstream>

#include "core/Log.h"

namespace tyx::tools {

namespace {

// "Shader.cpp : tyx::rend::Shader::compile +37": where an error entry was
// written; its next line says what it is.
bool isErrorHeader(const std::string& line) {
    // Needs a " : " and a final " +" followed only by digits: "a.cpp : f +37" passes, while "a.cpp
    // : f +" fails because nothing follows the plus.
    const size_t plus = line.rfind(" +");
    if (line.find(" : ") == std::string::npos || plus == std::string::npos || plus + 2 >= line.size()) return false;
    for (size_t i = plus + 2; i < line.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(line[i]))) return false;
    return true;
}

// Lines a good load writes too.
bool isProgress(const std::string& line) {
    // rfind(prefix, 0) can only match at position 0, so this is a starts-with test.
    for (const char* prefix : {"SVG registered ", "Envelope::expandArena", "DEMO: Loaded demo", "IO: file offset"})
        if (line.rfind(prefix, 0) == 0) return true;
    return false;
}

} // namespace

LogCapture::LogCapture() {
    fd_ = memfd_create("tyx-inspect-log", MFD_CLOEXEC);
    // When the log cannot open the file, fd_ becomes -1, so text() is empty and firstReason()
    // falls back to the log's last line.
    if (fd_ >= 0 && !core::Log::instance().open("/proc/self/fd/" + std::to_string(fd_))) {
        close(fd_);
        fd_ = -1;
    }
}

LogCapture::~LogCapture() {
    core::Log::instance().close();
    if (fd_ >= 0) close(fd_);
}

std::string LogCapture::text() const {
    // The log flushes every line, so the memory file holds all of it.
    std::string content;
    if (fd_ < 0) return content;
    char buffer[4096];
    for (off_t at = 0;;) {
        // pread reads at an explicit offset and leaves the descriptor's position alone. The loop
        // ends at end of file or on an error, and keeps what it has read so far.
        const ssize_t got = pread(fd_, buffer, sizeof buffer, at);
        if (got <= 0) break;
        content.append(buffer, size_t(got));
        at += got;
    }
    return content;
}

std::vector<std::string> LogCapture::lines() const {
    std::vector<std::string> result;
    std::istringstream in(text());
    for (std::string line; std::getline(in, line);) {
        // Only leading tabs are removed; spaces stay, and a line of only tabs becomes empty.
        const size_t start = line.find_first_not_of('\t');
        result.push_back(start == std::string::npos ? std::string() : line.substr(start));
    }
    return result;
}

std::string LogCapture::firstReason(size_t mark) const {
    if (fd_ < 0) return core::Log::instance().lastLine();
    const std::vector<std::string> all = lines();
    for (size_t i = mark; i < all.size(); ++i) {
        const std::string& line = all[i];
        if (line.empty() || isProgress(line) || isErrorHeader(line)) continue;
        return line;
    }
    return {};
}

} // namespace tyx::tools
