// Running a shell command in a child process, for the tests that drive the
// lumi tool as a user does.
#pragma once

#include <string>

namespace lumi_test {

struct CommandRun {
    int status;       // exit code, or -1 when the command did not exit normally
    std::string out;  // all it wrote on standard output
};

// Runs `command` with /bin/sh and collects its standard output.
CommandRun run_command(const std::string &command);

}  // namespace lumi_test
