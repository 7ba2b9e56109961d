// Text helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/val.h"

using namespace lumi;

namespace {

// Consumes the list: the texts are copied into strings first and then the list is released, so a
// caller must not touch it afterwards. A null list gives an empty vector.
std::vector<std::string> strings_of(val *list) {
    std::vector<std::string> out;
    for (val *l = list; l; l = list_tail(l)) out.push_back(value_as_string(list_head(l)));
    value_release(list);
    return out;
}

TEST(Strings, CopyAndSlice) {
    char *c = string_copy("Góðan");
    EXPECT_STREQ(c, "Góðan");
    mem_free(c);
    EXPECT_EQ(string_copy(nullptr), nullptr);
    EXPECT_EQ(string_slice(nullptr, 0, 1), nullptr);
    // A start or length outside the text is clamped. Start 4 with length 10 in "abcdef" gives
    // "ef", start -1 counts as 0 and keeps the full length 2, and a start behind the end gives an
    // allocated empty string.
    struct {
        const char *s;
        int64_t start, n;
        const char *want;
    } rows[] = {{"abcdef", 1, 3, "bcd"}, {"abcdef", 0, 0, ""}, {"abcdef", 4, 10, "ef"},
                {"abc", 5, 2, ""},       {"abc", -1, 2, "ab"}, {"abc", 1, -1, ""}};
    for (const auto &r : rows) {
        char *s = string_slice(r.s, r.start, r.n);
        EXPECT_STREQ(s, r.want) << r.s << " " << r.start << " " << r.n;
        mem_free(s);
    }
}

TEST(Strings, PrefixAndMembership) {
    EXPECT_EQ(string_has_prefix("R:Token", "R:"), 1);
    EXPECT_EQ(string_has_prefix("R", "R:"), 0);
    EXPECT_EQ(string_has_prefix("abc", ""), 1);
    EXPECT_EQ(string_has_prefix(nullptr, "a"), 0);
    // The list ends at the null pointer. Entries must match whole, so "k" is not found although
    // "kv" begins with it.
    const char *const list[] = {"hv", "kv", nullptr};
    EXPECT_EQ(string_in_list("kv", list), 1);
    EXPECT_EQ(string_in_list("k", list), 0);
    EXPECT_EQ(string_in_list(nullptr, list), 0);
}

// Runs of delimiters, also at either end, produce no empty pieces: ",,a,,bc," gives just "a" and
// "bc". With no delimiters the whole text is one piece.
TEST(Strings, SplitString) {
    struct {
        const char *s;
        const char *delims;
        std::vector<std::string> want;
    } rows[] = {
        {",,a,,bc,", ",", {"a", "bc"}},
        {"a b\tc", " \t", {"a", "b", "c"}},
        {"", ",", {}},
        {",,,", ",", {}},
        {"abc", "", {"abc"}},
        {"x;y,z", ",;", {"x", "y", "z"}},
    };
    for (const auto &r : rows) EXPECT_EQ(strings_of(split_string(r.s, r.delims)), r.want) << r.s;
    EXPECT_EQ(split_string(nullptr, ","), nullptr);
}

}  // namespace
