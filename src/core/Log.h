#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tyx::core {

// The process-wide line log ("demo.log").
//
// Each line is `indent` tab characters, the text and a newline, flushed at
// once. Sections write "[name]" and indent the lines between their begin and
// end. While no file is open nothing is written and the indent stays, but
// the lines are still counted and the last one kept, so that a program can
// give a failure's reason without a log file. The log never throws.
class Log {
public:
    static constexpr size_t formatCapacity = 2048; // a formatted line keeps at most 2047 characters

    static Log& instance();

    // Opens `fileName` for writing, truncating it. Opening the name that is
    // already open keeps the file and returns true. Both "/" and "\" are
    // accepted as separators; the file is opened with "/".
    bool open(const std::string& fileName);
    void close();
    bool isOpen() const { return file_ != nullptr; }
    const std::string& fileName() const { return fileName_; }
    int indent() const { return indent_; }
    // Lines logged since the process started (written or not), and the text of the last one
    // (without its indent): what a caller shows as the reason of a failure
    // that the log explains.
    uint64_t lineCount() const { return lineCount_; }
    const std::string& lastLine() const { return lastLine_; }

    void write(std::string_view text);
    // printf-style formatting; results longer than 2047 characters are cut.
    void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void beginSection(std::string_view name);
    void endSection(std::string_view name);
    // "sourceFile : function +line", then `text` one level deeper.
    void writeError(std::string_view sourceFile, std::string_view function, int line, std::string_view text);

    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;
    ~Log();

private:
    Log() = default;
    void writeLine(int indent, std::initializer_list<std::string_view> pieces);
    void keepLine(std::initializer_list<std::string_view> pieces);

    int indent_ = 0;
    std::FILE* file_ = nullptr;
    std::string fileName_;
    std::string lastLine_;
    uint64_t lineCount_ = 0;
    char format_[formatCapacity] = {};
};

} // namespace tyx::core
