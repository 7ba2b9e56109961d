// The compiled lexicon: halving search, part-of-speech resolution, decoding,
// and the whole dictionary found with its phones.
#include "lang/lexicon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/val.h"
#include "lexicon_compile.h"
#include "pron_dict.h"
#include "support/phone_lists.h"
#include "support/pron_dictionary.h"

using namespace lumi;

namespace {

using lex::lexicon_entry_key;
using lex::lexicon_entry_phones;
using lex::lexicon_find;

// The phones arrive one by one through a callback. The lambda captures nothing, so that it can
// serve as a plain function pointer, and reaches the vector through the context pointer.
std::vector<std::string> entry_phones(const lexicon *lex, int32_t at) {
    std::vector<std::string> out;
    lexicon_entry_phones(
        lex, at,
        [](const char *p, void *ctx) {
            // Building a std::string copies the phone, so the pointer need not outlive the call.
            static_cast<std::vector<std::string> *>(ctx)->push_back(p);
        },
        &out);
    return out;
}

using lumi_test::take_strings;

std::vector<std::string> split(const std::string &s) { return lumi_pron::split_blanks(s); }

std::vector<std::string> find_phones(const lexicon *lex, const char *word, char pos = '0') {
    const int32_t at = lexicon_find(lex, word, pos);
    // A negative position means the word was not found. The marker keeps that apart from an entry
    // that is found with an empty phone list.
    if (at < 0) return {"<absent>"};
    return entry_phones(lex, at);
}

// A hand-made lexicon without tables: phone codes and key bytes as they are.
// Words: "bar" three times (parts of speech a, n, v), "foo", "zz" twice.
const char *const kNames[] = {"_epsilon_", "b", "a", "r", "f", "u", "s", "z", nullptr};
// An entry is its phone codes in spoken order, 0xFF, one part-of-speech byte, the word and a
// closing 0x00; one more 0x00 opens the area. Codes index kNames, so 4, 5, 5 reads f u u. Entries
// stand in order of word and then part of speech, which the halving search relies on; a new one
// must go in its sorted place.
const uint8_t kArea[] = {
    0x00, 1,    2,    0xFF, '0',  'a',  'b', 0x00,              // "ab"  b a
    1,    2,    3,    0xFF, 'a',  'b',  'a', 'r',  0x00,        // "bar" (a) b a r
    1,    2,    2,    3,    0xFF, 'n',  'b', 'a',  'r',  0x00,  // "bar" (n) b a a r
    1,    3,    0xFF, 'v',  'b',  'a',  'r', 0x00,              // "bar" (v) b r
    4,    5,    5,    0xFF, '0',  'f',  'o', 'o',  0x00,        // "foo" f u u
    7,    0xFF, 'x',  'z',  'z',  0x00,                         // "zz" (x) z
    6,    0xFF, 'y',  'z',  'z',  0x00,                         // "zz" (y) s
};
// The 7 counts entries, not different words: one "ab", three "bar", one "foo" and two "zz". It
// must change together with kArea.
const lexicon kHand = {"hand", 7, kArea, sizeof kArea, kNames, nullptr, nullptr, nullptr, nullptr};

TEST(LexiconSearch, PartOfSpeechPicksTheMatchingDuplicate) {
    // The part of speech only chooses among entries of the same word and can't make a lookup fail:
    // "foo" asked for as n still gives its one entry, marked 0. The absent words lie before the
    // first key, past the last, and just shorter or longer than "bar".
    struct Case {
        const char *word;
        char pos;
        std::vector<std::string> phones;
    } cases[] = {
        {"bar", 'a', {"b", "a", "r"}},
        {"bar", 'n', {"b", "a", "a", "r"}},
        {"bar", 'v', {"b", "r"}},
        {"bar", '0', {"b", "a", "r"}},  // no such part of speech: the earliest entry
        {"bar", 'q', {"b", "a", "r"}},
        {"zz", 'y', {"s"}},
        {"zz", 'x', {"z"}},
        {"zz", '0', {"z"}},
        {"ab", '0', {"b", "a"}},
        {"foo", 'n', {"f", "u", "u"}},
        {"ba", '0', {"<absent>"}},
        {"barr", '0', {"<absent>"}},
        {"a", '0', {"<absent>"}},
        {"zzz", '0', {"<absent>"}},
        {"", '0', {"<absent>"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(find_phones(&kHand, c.word, c.pos), c.phones) << c.word << " " << c.pos;
}

TEST(LexiconSearch, KeysDecodeThroughPieces) {
    const lumi_pron::CompiledLexicon compiled =
        lumi_pron::compile_lexicon({{"hestur", {"hh", "e", "s", "d", "ue", "r"}},
                                    {"hestar", {"hh", "e", "s", "d", "a", "r"}},
                                    {"kona", {"k", "oo", "n", "a"}}});
    // These vectors hold pointers into the strings of the compiled lexicon, so it has to outlive
    // them and the lexicon built on them. The two tables of 256 have a slot for each byte value,
    // and a null slot stands for a byte without an expansion.
    std::vector<const char *> names, seqs(256), pieces(256);
    for (const auto &n : compiled.phone_names) names.push_back(n.c_str());
    for (int i = 0; i < 256; ++i) {
        seqs[i] =
            compiled.phone_sequences[i].empty() ? nullptr : compiled.phone_sequences[i].c_str();
        pieces[i] = compiled.key_pieces[i].empty() ? nullptr : compiled.key_pieces[i].c_str();
    }
    const lexicon lex = {"t",
                         3,
                         compiled.area.data(),
                         static_cast<int32_t>(compiled.area.size()),
                         names.data(),
                         nullptr,
                         nullptr,
                         seqs.data(),
                         pieces.data()};
    EXPECT_EQ(find_phones(&lex, "hestar"),
              (std::vector<std::string>{"hh", "e", "s", "d", "a", "r"}));
    EXPECT_EQ(find_phones(&lex, "kona"), (std::vector<std::string>{"k", "oo", "n", "a"}));
    // The beginning shared by two keys is not a word itself, so a partial match must not count.
    EXPECT_EQ(find_phones(&lex, "hest"), (std::vector<std::string>{"<absent>"}));
    char key[64];
    // The decoded key starts with the part-of-speech character, and the word follows from the
    // second byte.
    lexicon_entry_key(&lex, lexicon_find(&lex, "hestur", '0'), key);
    EXPECT_STREQ(key, "0hestur");
}

TEST(MainLexicon, AfrekIsACompiledEntry) {
    const lexicon *lex = is_lex_setup();
    EXPECT_STREQ(lex->name, "is_lex");
    EXPECT_EQ(find_phones(lex, "afrek"), (std::vector<std::string>{"a", "v", "r", "e", "g"}));
    EXPECT_STREQ(lex->phone_names[0], "_epsilon_");
    EXPECT_STREQ(lex->lts->name, "is_lex_lts");
    EXPECT_EQ(lex->lts->context_width, 4);
    EXPECT_EQ(lex->lts->relative_numbering, 1);
}

TEST(MainLexicon, KeysCompareAsTheirDecodedWords) {
    // Entries all over the area against their own word, words just before
    // and after it, a prefix, the empty word and words past every key: the
    // comparison that decodes as it goes gives the sign strcmp gives on the
    // decoded key.
    const lexicon *lex = is_lex_setup();
    // Spreads at most 500 probes over the area. The added 1 keeps the step above zero for a small
    // area; 1000 bytes would give a step of 3 and 334 probes.
    const int32_t step = lex->byte_count / 500 + 1;
    for (int32_t mid = 0; mid < lex->byte_count; mid += step) {
        // The offset mid can fall inside an entry, so it is first turned into the position of an
        // entry near it. Two probes may land on the same entry, which does no harm.
        const int32_t at = lex::lexicon_entry_near(lex, 0, mid, lex->byte_count);
        char key[64];
        lex::lexicon_entry_key(lex, at, key);
        // Drops the part-of-speech character, which is not part of the comparison; an empty key
        // stays empty instead of being read past its end.
        const std::string word = key[0] ? key + 1 : key;
        std::string before = word, after = word + "a";
        // Lowering the last byte gives a close neighbour that sorts earlier, as "afrej" does for
        // "afrek". The check is needed because back() on an empty string is undefined.
        if (!before.empty()) before.back() = static_cast<char>(before.back() - 1);
        for (const std::string &w : {word, before, after, word.substr(0, word.size() / 2),
                                     std::string(), std::string("\xfe\xfe"), std::string("a")}) {
            // strcmp promises only a sign, so it is reduced to -1, 0 or 1 before it is compared.
            // It is positive when the entry's word sorts after the one asked for.
            const int c = std::strcmp(word.c_str(), w.c_str());
            EXPECT_EQ(lex::lexicon_entry_compare(lex, at, w.c_str()), (c > 0) - (c < 0))
                << at << " " << lumi_pron::latin9_to_utf8(word) << " " << lumi_pron::latin9_to_utf8(w);
        }
    }
}

TEST(MainLexicon, EveryDictionaryWordIsFoundWithItsPhones) {
    const auto &entries = lumi_test::pron_dictionary();
    const lexicon *lex = is_lex_setup();
    EXPECT_EQ(lex->entry_count, static_cast<int32_t>(entries.size()));
    // Every mismatch is counted, but only the first nine are named, so a badly broken lexicon
    // doesn't flood the output. The increment must stay behind the comparison, or matching words
    // would count as well.
    int wrong = 0;
    for (const auto &e : entries)
        if (find_phones(lex, e.word.c_str()) != e.phones && ++wrong < 10)
            ADD_FAILURE() << lumi_pron::latin9_to_utf8(e.word);
    EXPECT_EQ(wrong, 0);
}

TEST(LexiconLookup, AddendaComeBeforeCompiledEntries) {
    // "landsliðsmaður" is also a compiled entry, without syllable marks.
    const lexicon *lex = is_lex_setup();
    // Shows that the compiled entry exists, so the marked phones expected next prove that the
    // addenda won, not that the word was missing from the area.
    EXPECT_GE(lex::lexicon_find(lex, "landsli\360sma\360ur", '0'), 0);
    EXPECT_EQ(take_strings(lexicon_lookup(lex, "landsli\360sma\360ur", nullptr)),
              split("l a1 n d s - d l ih dh s - m a - dh ue r"));
    // A hand-made lexicon whose addenda and entries disagree.
    const char *const names[] = {"_epsilon_", "a", "b", nullptr};
    const uint8_t area[] = {0x00, 1, 2, 0xFF, '0', 'a', 'b', 0x00};
    // The first string of an addendum is the part of speech joined to the word, "n" and "ab" here,
    // and its phones follow up to the null.
    const char *const add[] = {"nab", "b", "a", nullptr};
    const char *const any[] = {"*ab", "a", "a", nullptr};
    // The order matters for "0", which accepts either addendum and gets the first. With "v" the n
    // entry is passed over and "*ab" answers, before the compiled "a b" is reached.
    const char *const *const addenda[] = {add, any, nullptr};
    const lexicon hand = {"hand", 1, area, sizeof area, names, nullptr, addenda, nullptr, nullptr};
    EXPECT_EQ(take_strings(lexicon_lookup(&hand, "ab", "n")), split("b a"));
    EXPECT_EQ(take_strings(lexicon_lookup(&hand, "ab", "0")), split("b a"));  // "0": any entry
    EXPECT_EQ(take_strings(lexicon_lookup(&hand, "ab", "v")), split("a a"));  // "*" matches any
    const lexicon no_addenda = {"hand",  1,       area,    sizeof area, names,
                                nullptr, nullptr, nullptr, nullptr};
    // With no addenda the compiled entry answers, although it is marked 0 and v was asked for.
    EXPECT_EQ(take_strings(lexicon_lookup(&no_addenda, "ab", "v")), split("a b"));
    EXPECT_EQ(lexicon_lookup(&no_addenda, "zz", "0"), nullptr);  // absent, no rules
}

TEST(LexiconLookup, EmptyWordAndCharactersOutsideTheLetters) {
    const lexicon *lex = is_lex_setup();
    EXPECT_EQ(lexicon_lookup(lex, "", nullptr), nullptr);
    EXPECT_EQ(lts_apply("", "", lex->lts), nullptr);
    EXPECT_EQ(lts_apply("123", "", lex->lts), nullptr);
    // Digits and other characters give no phones (they stay in the context
    // of their neighbours); the letters around them do.
    auto count = [](const char *, void *ctx) { ++*static_cast<int *>(ctx); };
    int outputs = 0;
    // The return value is the number of phones handed to the callback: two for three characters,
    // as the 7 gives none.
    EXPECT_EQ(lex::lts_predict_reverse(lex->lts, "s7l", "", count, &outputs), 2);
    EXPECT_EQ(outputs, 2);
    EXPECT_EQ(take_strings(lts_apply("s7l", "", lex->lts)), split("s l"));
    EXPECT_EQ(take_strings(lts_apply("?!", "", lex->lts)), split(""));
}

TEST(VoiceLexicon, AddendaOnlyWithSyllabifiedStressedEntries) {
    const lexicon *vox = vox_is_lumi_lexicon();
    EXPECT_STREQ(vox->name, "vox_is_lumi");
    EXPECT_EQ(vox->entries, nullptr);
    EXPECT_EQ(vox->lts, nullptr);
    EXPECT_EQ(vox->phone_sequences, nullptr);
    EXPECT_EQ(vox->key_pieces, nullptr);
    int n = 0;
    // The list and each addendum in it end with a null pointer. The first string of an addendum is
    // its key, so the phones start one further on.
    for (const char *const *const *e = vox->addenda; *e; ++e, ++n) {
        EXPECT_EQ((*e)[0][0], '0') << (*e)[0];
        int stressed = 0;
        // Stress is a "1" at the end of a phone, as in "o1", and each addendum must carry exactly
        // one.
        for (const char *const *p = *e + 1; *p; ++p) stressed += (*p)[std::strlen(*p) - 1] == '1';
        EXPECT_EQ(stressed, 1) << (*e)[0];
    }
    // The count is fixed, so adding or removing an addendum means changing it here too.
    EXPECT_EQ(n, 12);
    EXPECT_EQ(take_strings(lexicon_lookup(vox, "notkun", nullptr)), split("n o1 d - g ue n"));
    // With neither entries nor rules to fall back on, a word outside the addenda gives no phones
    // at all.
    EXPECT_EQ(take_strings(lexicon_lookup(vox, "s\341tt", nullptr)), split(""));  // no rules
}

}  // namespace
