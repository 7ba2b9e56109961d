/*
 * Runs a shell command through popen, reads its output to the end before pclose, and turns the
 * wait status into an exit code.
 */
#include "tool_run.h"

#include <sys/wait.h>

#include <cstdio>

namespace lumi_test {

CommandRun run_command(const std::string &command) {
    CommandRun r{-1, ""};
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace lumi_test
