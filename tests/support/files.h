// Files of the tests: whole files read as data (committed sources, vectors,
// tool output) and temporary directories.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumi_test {

// The file's bytes; empty when it cannot be read.
std::string file_text(const std::string &path);
std::vector<uint8_t> file_bytes(const std::string &path);

// A fresh, empty directory under the test process's own temp dir (a
// "lumi_test." directory), removed when the process exits.
std::string temp_dir(const std::string &tag);

}  // namespace lumi_test
