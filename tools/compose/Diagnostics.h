#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tyx::compose {

// Warnings and errors of one build, each naming its source: a file and a
// line for SVG and GLSL files, a file and a JSON path ("/scenes/intro/nodes/0")
// for the description. A build that collected an error writes no demo file.
class Diagnostics {
public:
    enum class Severity { Warning, Error };
    struct Message {
        Severity severity;
        std::string file;  // as the description names it
        std::string where; // "12" (a line) or a JSON path; may be empty
        std::string text;
    };

    void warning(std::string file, std::string where, std::string text);
    void error(std::string file, std::string where, std::string text);

    bool hasErrors() const { return errorCount_ > 0; }
    int errorCount() const { return errorCount_; }
    const std::vector<Message>& messages() const { return messages_; }
    void clear();

    // "file:where: warning: text", one message per line.
    static std::string format(const Message& message);
    void print(std::ostream& out) const;

private:
    std::vector<Message> messages_;
    int errorCount_ = 0;
};

// The 1-based line of byte `offset` in `text` (offsets past the end give the
// last line).
int lineOfOffset(const std::string& text, long offset);

} // namespace tyx::compose
