#pragma once

#include <string>

namespace tyx::test {

// What a program run through the shell left behind.
struct CommandRun {
    int status = -1;    // exit status; -1 when it did not exit normally
    std::string output; // standard output and standard error together
};

// Runs `command` through /bin/sh and collects its output.
CommandRun runCommand(const std::string& command);

// `text` in single quotes for the shell (a quote inside is escaped).
std::string shellQuote(const std::string& text);

} // namespace tyx::test
