// The token stream and split_tokens.
#include "core/tokenstream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/val.h"

using namespace lumi;

namespace {

// One token as the tests expect it, with the byte offset at which it starts. Equality covers all
// five fields, so a misplaced punctuation mark or offset fails too.
struct token {
    std::string whitespace, pre, text, post;
    int start;
    bool operator==(const token &o) const {
        return whitespace == o.whitespace && pre == o.pre && text == o.text && post == o.post &&
               start == o.start;
    }
};

// Lets the test library print readable tokens when a comparison of token vectors fails.
std::ostream &operator<<(std::ostream &os, const token &t) {
    return os << "{ws'" << t.whitespace << "' pre'" << t.pre << "' '" << t.text << "' post'"
              << t.post << "' @" << t.start << "}";
}

// The stream's fields describe the latest token only, so they are copied into strings before the
// next one is read. White space at the end of the text yields a last token with empty text,
// because the end is not reached until that space is consumed.
std::vector<token> all_tokens(token_stream *ts) {
    std::vector<token> out;
    while (!token_stream_at_end(ts)) {
        const char *t = token_stream_next(ts);
        out.push_back({ts->whitespace.text, ts->prepunctuation.text, t, ts->postpunctuation.text,
                       ts->token_start});
    }
    return out;
}

// The default of -1 sets no limit: BuffersGrow reads a word of 1000 characters in one piece with
// it.
std::vector<token> tokens_of(const char *text, int max_len = -1) {
    token_stream *ts = token_stream_open_text(text);
    ts->max_token_length = max_len;
    std::vector<token> out = all_tokens(ts);
    token_stream_close(ts);
    return out;
}

// Releases the list after copying its texts, so the argument is gone when this returns.
std::vector<std::string> strings_of(val *list) {
    std::vector<std::string> out;
    for (val *l = list; l; l = list_tail(l)) out.push_back(value_as_string(list_head(l)));
    value_release(list);
    return out;
}

// The start is a byte offset and points at the prepunctuation: "'Hello" starts at 0, not 1, and
// "nei" after "já!?" at 6 because "á" takes two bytes. Brackets stand as tokens of their own. A
// token made of punctuation alone keeps its first character as text, so "..." becomes "." followed
// by "..". The literal with \xA0 is split because "cd" would otherwise be read as more hex digits.
TEST(TokenStream, DefaultSets) {
    struct {
        const char *text;
        std::vector<token> want;
    } rows[] = {
        {"'Hello,' she said.",
         {{"", "'", "Hello", ",'", 0}, {" ", "", "she", "", 9}, {" ", "", "said", ".", 13}}},
        {"f(x)",
         {{"", "", "f", "", 0}, {"", "", "(", "", 1}, {"", "", "x", "", 2}, {"", "", ")", "", 3}}},
        {"...", {{"", "", ".", "..", 0}}},
        {" ` ", {{" ", "", "`", "", 1}, {" ", "", "", "", 2}}},
        {"\"(a)\"", {{"", "\"", "(", "", 0}, {"", "", "a", "", 2}, {"", "", ")", "\"", 3}}},
        {"ab\xA0"
         "cd",
         {{"", "", "ab", "", 0}, {"\xA0", "", "cd", "", 3}}},
        {"x\x85y", {{"", "", "x", "", 0}, {"\x85", "", "y", "", 2}}},
        {"já!? nei", {{"", "", "já", "!?", 0}, {" ", "", "nei", "", 6}}},
        {"a.b", {{"", "", "a.b", "", 0}}},
        {"''", {{"", "", "'", "'", 0}}},
        {"", {}},
        {"  \t\n", {{"  \t\n", "", "", "", 3}}},
    };
    for (const auto &r : rows) EXPECT_EQ(tokens_of(r.text), r.want) << r.text;
}

TEST(TokenStream, MaximumTokenLength) {
    // Long runs are cut; the rest of a cut token starts the next one.
    EXPECT_EQ(tokens_of("abcdefg hi", 3), (std::vector<token>{{"", "", "abc", "", 0},
                                                              {"", "", "def", "", 3},
                                                              {"", "", "g", "", 6},
                                                              {" ", "", "hi", "", 8}}));
    // Punctuation following a cut token joins its postpunctuation.
    EXPECT_EQ(tokens_of("abc.. x", 3),
              (std::vector<token>{{"", "", "abc", "..", 0}, {" ", "", "x", "", 6}}));
    // Prepunctuation is cut too; alone it becomes the token.
    EXPECT_EQ(tokens_of("``` a", 2),
              (std::vector<token>{{"", "``", "`", "", 0}, {" ", "", "a", "", 4}}));
    // Both backquotes fit the limit and nothing follows them directly, so they form the token
    // themselves: the first stays as its text, the second counts as postpunctuation, and the
    // prepunctuation is reported empty.
    EXPECT_EQ(tokens_of("`` a", 2),
              (std::vector<token>{{"", "", "`", "`", 0}, {" ", "", "a", "", 3}}));
}

// White space, text and postpunctuation are each made long in turn. The bracket sits at offset 300
// behind the spaces, so the word starts at 301.
TEST(TokenStream, BuffersGrow) {
    std::string word(1000, 'a');
    std::string text = std::string(300, ' ') + "(" + word + std::string(400, '.');
    std::vector<token> got = tokens_of(text.c_str());
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].whitespace.size(), 300u);
    EXPECT_EQ(got[0].text, "(");
    EXPECT_EQ(got[1].text, word);
    EXPECT_EQ(got[1].post, std::string(400, '.'));
    EXPECT_EQ(got[1].start, 301);
}

// The position counts the characters read, including the current one, so it is 1 right after
// opening. Pushing back two characters takes it to -1, and the token then starts one before that,
// at -2. Later tokens get their true offsets again: "ef" starts at 3.
TEST(TokenStream, PushBack) {
    token_stream *ts = token_stream_open_text("cd ef");
    EXPECT_EQ(ts->current, 'c');
    EXPECT_EQ(ts->position, 1);
    token_stream_push_back(ts, "ab");
    EXPECT_EQ(ts->current, 'a');
    EXPECT_EQ(ts->position, -1);
    EXPECT_STREQ(token_stream_next(ts), "abcd");
    EXPECT_EQ(ts->token_start, -2);
    EXPECT_STREQ(token_stream_next(ts), "ef");
    EXPECT_EQ(ts->token_start, 3);
    EXPECT_TRUE(token_stream_at_end(ts));
    // At the end: the former current character (-1) is not pushed back.
    token_stream_push_back(ts, "gh");
    EXPECT_FALSE(token_stream_at_end(ts));
    // The end is not counted as a character. With five characters read, "g" and "h" take places 4
    // and 5, so the position is 4 while "g" is current.
    EXPECT_EQ(ts->position, 4);
    token_stream_push_back(ts, "x");  // in front of the unread pushback
    EXPECT_STREQ(token_stream_next(ts), "xgh");
    EXPECT_TRUE(token_stream_at_end(ts));
    EXPECT_EQ(ts->position, 5);
    // Pushing back an empty text must leave the stream at its end and not produce a character.
    token_stream_push_back(ts, "");
    EXPECT_TRUE(token_stream_at_end(ts));
    token_stream_close(ts);
}

// Read as signed, the byte 0xFF would become -1, which is the value that marks the end, and the
// token would be cut short.
TEST(TokenStream, ReadsHighBytesAsUnsigned) {
    token_stream *ts = token_stream_open_text("\xF0\xFF");
    EXPECT_EQ(ts->current, 0xF0);
    EXPECT_STREQ(token_stream_next(ts), "\xF0\xFF");
    token_stream_close(ts);
}

// The length passed to fmemopen leaves out the terminating zero, which would otherwise be read as
// text. The line counter starts at 0 and rises with each newline, the one of the empty line
// included, so it ends at 3.
TEST(TokenStream, FileSourceCountsLines) {
    char text[] = "eitt\ntvö\n\nþrjú";
    FILE *f = fmemopen(text, sizeof text - 1, "r");
    ASSERT_NE(f, nullptr);
    token_stream *ts = token_stream_open_file(f);
    std::vector<std::string> words;
    while (!token_stream_at_end(ts)) words.push_back(token_stream_next(ts));
    EXPECT_EQ(words, (std::vector<std::string>{"eitt", "tvö", "þrjú"}));
    EXPECT_EQ(ts->line, 3);
    token_stream_close(ts);  // closes the file
}

// Punctuation stays attached to its word here, and the byte 0xA0 separates words. Unlike the
// stream itself, trailing white space adds no empty entry.
TEST(SplitTokens, OnWhiteSpaceOnly) {
    struct {
        const char *text;
        std::vector<std::string> want;
    } rows[] = {
        {"a  b,c", {"a", "b,c"}},
        {"", {}},
        {" \t ", {}},
        {"(1) 2.", {"(1)", "2."}},
        {" lead trail ", {"lead", "trail"}},
        {"x\xA0y", {"x", "y"}},
    };
    for (const auto &r : rows) EXPECT_EQ(strings_of(split_tokens(r.text)), r.want) << r.text;
    EXPECT_EQ(split_tokens(nullptr), nullptr);
}

}  // namespace
