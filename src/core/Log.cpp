/*
 * Every output path of the process-wide log ends in writeLine, which first records the line's text
 * and count through keepLine and only then writes, if a file is open. print and writeError format
 * into the shared format_ buffer before passing it on. Sections change indent_ only while a file
 * is open.
 */
#include "core/Log.h"

#include <algorithm>
#include <cstdarg>

namespace tyx::core {

// Built on first call; at exit its destructor closes any open file.
Log& Log::instance() {
    static Log log;
    return log;
}

Log::~Log() { close(); }

bool Log::open(const std::string& fileName) {
    if (file_) {
        // Reopening the same name keeps the file and what it holds, without truncating.
        if (fileName == fileName_) return true;
        close();
    }
    if (fileName.empty()) return false;
    fileName_ = fileName;
    indent_ = 0;
    std::string path = fileName;
    // For example, "logs\demo.log" opens as "logs/demo.log", while fileName_ keeps the spelling as
    // given.
    std::replace(path.begin(), path.end(), '\\', '/');
    file_ = std::fopen(path.c_str(), "w");
    return file_ != nullptr;
}

void Log::close() {
    if (!file_) return;
    indent_ = 0;
    std::fclose(file_);
    file_ = nullptr;
}

void Log::keepLine(std::initializer_list<std::string_view> pieces) {
    lastLine_.clear();
    for (std::string_view piece : pieces) lastLine_.append(piece);
    ++lineCount_;
}

void Log::writeLine(int indent, std::initializer_list<std::string_view> pieces) {
    // Done before the file check, so lastLine() and lineCount() stay current without a file.
    keepLine(pieces);
    if (!file_) return;
    for (int i = 0; i < indent; ++i) std::fputc('\t', file_);
    for (std::string_view piece : pieces) std::fwrite(piece.data(), 1, piece.size(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
}

void Log::write(std::string_view text) { writeLine(indent_, {text}); }

void Log::print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(format_, formatCapacity, format, args);
    va_end(args);
    // A negative result means a formatting error, which logs an empty line.
    if (n < 0) format_[0] = '\0';
    writeLine(indent_, {format_});
}

void Log::beginSection(std::string_view name) {
    if (!file_) return;
    writeLine(indent_, {"[", name, "]"});
    ++indent_;
}

void Log::endSection(std::string_view name) {
    if (!file_) return;
    --indent_;
    writeLine(indent_, {"[", name, "]"});
}

void Log::writeError(std::string_view sourceFile, std::string_view function, int line, std::string_view text) {
    // For example, ("a.cpp", "run", 12) gives "a.cpp : run +12".
    int n = std::snprintf(format_, formatCapacity, "%.*s : %.*s +%d", int(sourceFile.size()), sourceFile.data(),
                          int(function.size()), function.data(), line);
    if (n < 0) format_[0] = '\0';
    writeLine(indent_, {format_});
    writeLine(indent_ + 1, {text});
}

} // namespace tyx::core
