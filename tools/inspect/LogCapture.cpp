#include "LogCapture.h"

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/Log.h"

namespace tyx::tools {

namespace {

// "Shader.cpp : tyx::rend::Shader::compile +37": where an error entry was
// written; its next line says what it is.
bool isErrorHeader(const std::string& line) {
    const size_t plus = line.rfind(" +");
    if (line.find(" : ") == std::string::npos || plus == std::string::npos || plus + 2 >= line.size()) return false;
    for (size_t i = plus + 2; i < line.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(line[i]))) return false;
    return true;
}

// Lines a good load writes too.
bool isProgress(const std::string& line) {
    for (const char* prefix : {"SVG registered ", "Envelope::expandArena", "DEMO: Loaded demo", "IO: file offset"})
        if (line.rfind(prefix, 0) == 0) return true;
    return false;
}

} // namespace

LogCapture::LogCapture() {
    char name[] = "/tmp/tyx-inspect-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    path_ = name;
    core::Log::instance().open(path_);
}

LogCapture::~LogCapture() {
    core::Log::instance().close();
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

std::string LogCapture::text() const {
    std::ifstream in(path_);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::vector<std::string> LogCapture::lines() const {
    std::vector<std::string> result;
    std::istringstream in(text());
    for (std::string line; std::getline(in, line);) {
        const size_t start = line.find_first_not_of('\t');
        result.push_back(start == std::string::npos ? std::string() : line.substr(start));
    }
    return result;
}

std::string LogCapture::firstReason(size_t mark) const {
    const std::vector<std::string> all = lines();
    for (size_t i = mark; i < all.size(); ++i) {
        const std::string& line = all[i];
        if (line.empty() || isProgress(line) || isErrorHeader(line)) continue;
        return line;
    }
    return {};
}

} // namespace tyx::tools
