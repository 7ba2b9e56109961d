// Character classes, character names, spelling out and letter folding on
// ISO-8859-15 bytes.
#include "lang/letters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/val.h"
#include "support/phone_lists.h"

using namespace lumi;

namespace {

using lumi_test::take_strings;

std::vector<std::string> spelled(const char *text) { return take_strings(spell_out(text)); }

// The buffer from fold_letters belongs to the caller, so it is copied before mem_free. Null input
// gives a null result, which std::string can't be built from; that case calls fold_letters
// directly.
std::string folded(const char *text) {
    char *f = fold_letters(text);
    std::string out = f;
    mem_free(f);
    return out;
}

// Collects the accepted bytes in ascending order, so expected strings must be ascending too. The
// counter is an int because an unsigned char would wrap at 255 and the loop would not end.
std::string bytes_in(bool (*test)(unsigned char)) {
    std::string out;
    for (int c = 0; c < 256; ++c) {
        if (test(static_cast<unsigned char>(c))) out.push_back(static_cast<char>(c));
    }
    return out;
}

TEST(CharacterClasses, LettersVowelsDigits) {
    std::string letters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz\xA6\xA8\xB4\xB8\xBC\xBD\xBE";
    // From 0xC0 up every byte is a letter except 0xD7 and 0xF7, the multiplication and division
    // signs.
    for (int c = 0xC0; c <= 0xFF; ++c) {
        if (c != 0xD7 && c != 0xF7) letters.push_back(static_cast<char>(c));
    }
    EXPECT_EQ(bytes_in(is_letter), letters);

    std::string vowels = "AEIOUYaeiouy\xBC\xBD\xBE";
    for (int c = 0xC0; c <= 0xFF; ++c) {
        // The flag also covers the two signs 0xD7 and 0xF7, which are no letters but must stay out
        // of the vowels as well. Accented Y counts as a vowel, as plain Y does.
        const bool consonant = c == 0xC7 || c == 0xD0 || c == 0xD1 || c == 0xD7 || c == 0xDE ||
                               c == 0xDF || c == 0xE7 || c == 0xF0 || c == 0xF1 || c == 0xF7 ||
                               c == 0xFE;
        if (!consonant) vowels.push_back(static_cast<char>(c));
    }
    // Walking the byte values puts the vowels in the same ascending order as bytes_in, whatever
    // order they were listed in.
    std::string sorted_vowels;
    for (int c = 0; c < 256; ++c) {
        if (vowels.find(static_cast<char>(c)) != std::string::npos)
            sorted_vowels.push_back(static_cast<char>(c));
    }
    EXPECT_EQ(bytes_in(is_vowel), sorted_vowels);
    EXPECT_EQ(bytes_in(is_digit), "0123456789");
    // Every vowel is a letter; superscript digits are not digits.
    for (char v : sorted_vowels) EXPECT_TRUE(is_letter(static_cast<unsigned char>(v)));
    EXPECT_FALSE(is_digit(0xB2));
}

TEST(CharacterNames, TableEntries) {
    // Some names are split into two literals because a hex escape takes every hex digit after it:
    // in "ey\xF0" "a" the final a would otherwise become part of the escape.
    const struct {
        int byte;
        const char *name;
    } cases[] = {
        {0x08, "hoplykill"},
        {0x1B, "lausnarlykill"},
        {0x7F,
         "ey\xF0"
         "a"},
        {0x20, "bil"},
        {0x28, "svigi opnast"},
        {0x40, "hj\xE1"},
        {0x30, "n\xFAll"},
        {0x39, "n\xEDu"},
        {'A', "a"},
        {'a', "a"},
        {'W',
         "tv\xF6"
         "falt vaff"},
        {'y', "ypsilon y"},
        {'Z', "seta"},
        {0xA4, "evra"},
        {0xA6, "ess me\xF0 kr\xEDu"},
        {0xA8, "ess me\xF0 kr\xEDu"},
        {0xB4, "seta me\xF0 kr\xEDu"},
        {0xB8, "seta me\xF0 kr\xEDu"},
        {0xBC, "o e l\xEDmingur"},
        {0xBD, "o e l\xEDmingur"},
        {0xBE,
         "ypsilon me\xF0 tv\xED"
         "depli"},
        {0xFF,
         "ypsilon me\xF0 tv\xED"
         "depli"},
        {0xC1, "\xE1"},
        {0xE1, "\xE1"},
        {0xC9, "je"},
        {0xD0, "e\xF0"},
        {0xDE, "\xFEorn"},
        {0xDF, "\xFE\xFDskt s"},
        {0xD7, "margf\xF6ldunarmerki"},
        {0xF7, "deilingarmerki"},
        {0xD8, "gegnumstrika\xF0 \xF6"},
        {0x01, ""},
        {0x0A, ""},
        {0x80, ""},
        {0x9F, ""},
    };
    for (const auto &c : cases) EXPECT_STREQ(character_names[c.byte], c.name) << std::hex << c.byte;
    int named = 0;
    for (int b = 0; b < 256; ++b) named += character_names[b][0] != '\0';
    // The sum is 95 names for 0x20 to 0x7E, 96 for 0xA0 to 0xFF and three control characters,
    // 0x08, 0x1B and 0x7F. Naming another byte changes this count.
    EXPECT_EQ(named, 194);
    for (int b = 0x20; b <= 0x7E; ++b) EXPECT_STRNE(character_names[b], "") << std::hex << b;
    for (int b = 0xA0; b <= 0xFF; ++b) EXPECT_STRNE(character_names[b], "") << std::hex << b;
}

TEST(SpellOut, WordsOfEveryCharacter) {
    EXPECT_EQ(spelled("Ab1"), (std::vector<std::string>{"a", "b\xE9", "einn"}));
    EXPECT_EQ(spelled(" "), (std::vector<std::string>{"bil"}));
    EXPECT_EQ(spelled("\x01"), (std::vector<std::string>{}));
    // A name with blanks comes out as one list element for each word, so one character can give
    // several.
    EXPECT_EQ(spelled("("), (std::vector<std::string>{"svigi", "opnast"}));
    // Bytes with an empty name add nothing and don't end the spelling: 0x01 and 0x80 vanish, while
    // "y" gives two words and 0xA4 one.
    EXPECT_EQ(spelled("\x01y\x80\xA4"), (std::vector<std::string>{"ypsilon", "y", "evra"}));
    EXPECT_EQ(spell_out(""), nullptr);
    EXPECT_EQ(spell_out(nullptr), nullptr);
}

TEST(FoldLetters, LowerCaseWithForeignAccentsRemoved) {
    // Letters such as á, ð, þ, æ and ö keep their form and only lose their case, while å, ç and ñ
    // become plain letters and ø becomes ö. The result can outgrow the input, since ß turns into
    // two bytes, so its length can't be taken from the input.
    const struct {
        const char *in, *out;
    } cases[] = {
        {"\xDE\xD3R\xD0UR", "\xFE\xF3r\xF0ur"},  // ÞÓRÐUR -> þórður
        {"\xC5ngstr\xF6m", "angstr\xF6m"},       // Ångström
        {"Stra\xDF"
         "e",
         "strasse"},                                // Straße, one byte longer
        {"\xBCuvre", "\xF6uvre"},                   // Œuvre -> öuvre
        {"\xA6\xA8\xB4\xB8\xBD\xBE", "sszz\xF6y"},  // Š š Ž ž œ Ÿ
        {"\xC1\xC9\xCD\xD3\xDA\xDD\xC6\xD6", "\xE1\xE9\xED\xF3\xFA\xFD\xE6\xF6"},
        {"\xE0\xE2\xE3\xE4\xE5\xC0\xC2\xC3\xC4\xC5", "aaaaaaaaaa"},
        {"\xE7\xC7\xF1\xD1\xF8\xD8\xFF", "ssnn\xF6\xF6y"},
        {"\xE8\xEA\xEB\xEC\xEE\xEF\xF2\xF4\xF5\xF9\xFB\xFC", "eeeiiiooouuu"},
        {"12,5% \xD7\xF7 \xA4!", "12,5% \xD7\xF7 \xA4!"},  // unchanged
        {"", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(folded(c.in), c.out) << c.in;
    EXPECT_EQ(fold_letters(nullptr), nullptr);
}

}  // namespace
