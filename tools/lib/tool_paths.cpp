#include "tool_paths.h"

#include <unistd.h>

#include <filesystem>

#ifndef LUMI_TOOLS_SOURCE_DIR
#define LUMI_TOOLS_SOURCE_DIR "."
#endif
#ifndef LUMI_TOOLS_SHARE_FROM_BIN
#define LUMI_TOOLS_SHARE_FROM_BIN "../share/voice_is_lumi"
#endif

namespace lumi_tools {

namespace {

bool exists(const std::string &path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// PREFIX/share/voice_is_lumi seen from the program's folder.
std::string installed_share() {
    return std::filesystem::path(program_dir() + "/" LUMI_TOOLS_SHARE_FROM_BIN)
        .lexically_normal()
        .string();
}

}  // namespace

std::string program_dir() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    const std::string self(buf, static_cast<size_t>(n));
    const size_t slash = self.rfind('/');
    return slash == std::string::npos ? std::string(".") : self.substr(0, slash);
}

std::string data_file(const std::string &relative) {
    const std::string installed = installed_share() + "/data/" + relative;
    if (exists(installed)) return installed;
    return std::string(LUMI_TOOLS_SOURCE_DIR) + "/data/" + relative;
}

std::string default_voice_dir() {
    const std::string built = program_dir() + "/voice";
    if (exists(built)) return built;
    // An installed program (its share folder exists) names the installed
    // voice even when none was installed, so a message points there.
    return exists(installed_share()) ? installed_share() + "/voice" : built;
}

}  // namespace lumi_tools
