// The plug-in library as the host sees it: its exports, its SONAME and
// dependencies, and the public header's record layout in C and C++.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "voice_is_lumi.h"

// Takes a row number and returns one size or offset as the C compiler sees it.
// CompilesAsCWithTheSameLayout asks for rows 0 upward and compares them with its own table, so
// both lists must keep the same order.
extern "C" size_t lumi_c_layout(int which);

namespace {

const std::string kPlugin = std::string(LUMI_BINARY_DIR) + "/libvoice_is_lumi.so";

// Returns what the command writes to standard output. A failed popen and a command that prints
// nothing both give an empty string, and the exit status is dropped, so it is the callers' checks
// on the parsed text that fail then.
std::string run(const std::string &command) {
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf;
    // fread puts no terminating zero in the buffer, so each append is given the count n.
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    pclose(p);
    return out;
}

TEST(PublicHeader, RecordsHaveNaturalLayout) {
    EXPECT_EQ(sizeof(val), 16u);
    // The union v starts at byte 8 and takes the other 8 of the 16 bytes.
    EXPECT_EQ(offsetof(val, v), 8u);
    EXPECT_EQ(sizeof(val_cons), 16u);
    // With 8-byte pointers this is 32 bytes, and the item below is 48.
    EXPECT_EQ(sizeof(utterance), 4 * sizeof(void *));
    EXPECT_EQ(sizeof(item), 6 * sizeof(void *));
}

TEST(PublicHeader, CompilesAsCWithTheSameLayout) {
    const size_t cxx[] = {
        sizeof(val),           offsetof(val, v),
        sizeof(val_cons),      sizeof(feature_entry),
        sizeof(features),      sizeof(utterance),
        sizeof(relation),      sizeof(item),
        sizeof(item_content),  sizeof(voice),
        sizeof(wave),          offsetof(wave, samples),
        sizeof(wavesynth),     offsetof(wavesynth, graph),
        sizeof(phone_target),  sizeof(graph_node),
        sizeof(diphone_graph),
    };
    // The row in a failure message is the index into the table above: row 3, for example, is
    // sizeof(feature_entry).
    for (int k = 0; k < static_cast<int>(std::size(cxx)); k++)
        EXPECT_EQ(lumi_c_layout(k), cxx[k]) << "row " << k;
}

TEST(PluginLibrary, ExportsOnlyTheTwoEntries) {
    std::istringstream lines(run("nm -D --defined-only '" + kPlugin + "'"));
    std::set<std::string> names;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string address, type, name;
        fields >> address >> type >> name;
        // A line such as "w name" has two fields, so the symbol's name has landed in type.
        if (name.empty()) name = type;  // lines without an address
        names.insert(name);
    }
    // Comparing whole sets fails on a missing entry as well as on an extra one.
    EXPECT_EQ(names, (std::set<std::string>{"register_voice", "unregister_voice"}));
}

TEST(PluginLibrary, VersionedSonameAndOnlyRuntimeDependencies) {
    std::istringstream lines(run("objdump -p '" + kPlugin + "'"));
    std::string soname;
    std::set<std::string> needed;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string key, value;
        fields >> key >> value;
        if (key == "SONAME") soname = value;
        if (key == "NEEDED") needed.insert(value);
    }
    EXPECT_EQ(soname, "libvoice_is_lumi.so.1");
    // This is an upper bound: a library here need not be linked, but one outside it fails. The
    // sanitizer runtimes are listed so that an instrumented build passes too.
    const std::set<std::string> allowed = {
        "libvorbisidec.so.1", "libstdc++.so.6", "libm.so.6",     "libgcc_s.so.1",
        "libc.so.6",          "libasan.so.8",   "libubsan.so.1", "ld-linux-x86-64.so.2"};
    // Without this check, empty objdump output would pass the loop below, which would have nothing
    // to test.
    EXPECT_FALSE(needed.empty());
    for (const std::string &n : needed) EXPECT_TRUE(allowed.count(n)) << n;
}

}  // namespace
