// Whole files read as test data: committed sources, vectors, tool output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumi_test {

// The file's bytes; empty when it cannot be read.
std::string file_text(const std::string &path);
std::vector<uint8_t> file_bytes(const std::string &path);

}  // namespace lumi_test
