/*
 * Keeps the warnings and errors of one build in the order they were reported, with a separate
 * error count that hasErrors reads, and turns each message into one "file:where: severity: text"
 * line. lineOfOffset converts a byte offset into a 1-based line number for messages about text
 * files.
 */
#include "compose/Diagnostics.h"

#include <algorithm>
#include <ostream>

namespace tyx::compose {

void Diagnostics::warning(std::string file, std::string where, std::string text) {
    messages_.push_back({Severity::Warning, std::move(file), std::move(where), std::move(text)});
}

void Diagnostics::error(std::string file, std::string where, std::string text) {
    messages_.push_back({Severity::Error, std::move(file), std::move(where), std::move(text)});
    ++errorCount_;
}

void Diagnostics::clear() {
    messages_.clear();
    errorCount_ = 0;
}

// An empty where drops the colon too: file "a.svg", where "", error text "x" gives "a.svg: error:
// x".
std::string Diagnostics::format(const Message& message) {
    std::string line = message.file;
    if (!message.where.empty()) line += ":" + message.where;
    line += message.severity == Severity::Error ? ": error: " : ": warning: ";
    return line + message.text;
}

void Diagnostics::print(std::ostream& out) const {
    for (const Message& message : messages_)
        out << format(message) << '\n';
}

int lineOfOffset(const std::string& text, long offset) {
    const long end = std::clamp<long>(offset, 0, long(text.size()));
    return 1 + int(std::count(text.begin(), text.begin() + end, '\n'));
}

} // namespace tyx::compose
