/*
 * Reads whole files in binary mode, so bytes arrive unchanged, and hands out numbered directories
 * below one root that the process creates on the first request and removes at exit.
 */
#include "support/files.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace lumi_test {

namespace {

struct TempRoot {
    std::filesystem::path root;
    TempRoot() {
        // mkdtemp overwrites the X characters in place, so this must be a writable array.
        char tmpl[] = "/tmp/lumi_test.XXXXXX";
        root = mkdtemp(tmpl);
    }
    ~TempRoot() {
        std::error_code ec;
        // The error_code form reports failure without throwing from the destructor.
        std::filesystem::remove_all(root, ec);
    }
};

}  // namespace

std::string temp_dir(const std::string &tag) {
    static TempRoot root;
    static int n = 0;
    auto p = root.root / (tag + std::to_string(n++));
    std::filesystem::create_directories(p);
    return p.string();
}

std::string file_text(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> file_bytes(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f),
                                std::istreambuf_iterator<char>());
}

}  // namespace lumi_test
