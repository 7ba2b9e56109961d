// lumi phones WORD...: the phones the voice gives each word (lexicon,
// compound or letter-to-sound, syllables, default stress), one line per
// word; --explain adds the path that gave them.
// lumi phones --list: the phone set (phone, class, example word, its reading).
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "core/val.h"
#include "lang/lexicon.h"
#include "phone_inventory.h"
#include "phone_list_text.h"
#include "pron_eval.h"
#include "unitsel/phoneset.h"

using namespace lumi;

namespace {

// Lower-cases ISO-8859-15 letters (A-Z and the capitals 0xC0-0xDE but ×).
std::string lower_latin9(std::string s) {
    // The cast matters: where char is signed, bytes from 0x80 up are negative and would fail the
    // range tests. Adding 0x20 turns 0xC1 into 0xE1; the multiplication sign 0xD7 is skipped
    // because it would become the division sign 0xF7. Capitals outside the ranges, such as 0xA6,
    // stay as they are.
    for (char &ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
            ch = static_cast<char>(c + 0x20);
    }
    return s;
}

const lexicon *lumi_lex_main() { return is_lex_setup(); }

// Both modes get their phones from lex::word_segments and turn them into text in the same way, so
// an example's reading is made like that of a word on the command line. The lists returned belong
// to this function and are released once their text is made.
int run_phones(int argc, char **argv) {
    lumi_cli::options opts(
        "lumi phones", "[--encoding ENC] [--] WORD... | --list",
        "Prints the phones the voice gives each WORD (lexicon, compound of\n"
        "dictionary words or letter-to-sound rules, syllables, default stress),\n"
        "one line per word: the word, a TAB and the phones. --explain adds a TAB\n"
        "and the path: addenda, lexicon, compound with its parts (linking letters\n"
        "or an ending after \"|\") or letter-to-sound. --list prints the phone set\n"
        "instead: phone, class, an example word and that word's phones, TAB-separated.");
    std::vector<std::string> words;
    bool list = false;
    opts.app().add_flag("--list", list, "print the phone set with an example word per phone");
    lumi_cli::text_encoding encoding;
    opts.encoding(&encoding, "utf-8 (default) or iso-8859-15, for the words");
    bool explain = false, no_compounds = false;
    opts.app().add_flag("--explain", explain, "say which path gave the phones");
    opts.app().add_flag("--no-compounds", no_compounds,
                        "without the compound step: absent words go to the rules");
    opts.operands("WORD", &words, "the words");
    if (int code = opts.parse(argc, argv); code >= 0) return code;
    // Exactly one of the two must be given: the test is true both for --list with words and for
    // neither of them.
    if (list != words.empty()) return opts.usage_error("give either words or --list");
    const phoneset *ps = voice_phoneset();
    if (list) {
        for (const lumi_tools::PhoneInfo &p : lumi_tools::phone_inventory()) {
            std::string reading;
            // A phone without an example keeps its line, with the last two columns empty, so the
            // column count stays the same.
            if (!p.example.empty()) {
                val *phones = lex::word_segments(ps, opts.to_voice(p.example).c_str());
                reading = lumi_tools::phone_list_text(phones);
                value_release(phones);
            }
            std::printf("%s\t%s\t%s\t%s\n", p.name.c_str(), p.kind.c_str(),
                        opts.from_voice(opts.to_voice(p.example)).c_str(), reading.c_str());
        }
        return lumi_cli::kExitOk;
    }
    for (const std::string &w : words) {
        // Lower-casing comes after the conversion because it works on single bytes and would
        // damage UTF-8 sequences. The first column still shows the word as typed.
        const std::string word = lower_latin9(opts.to_voice(w));
        val *phones = lex::word_segments(ps, word.c_str(), !no_compounds);
        std::printf("%s\t%s", w.c_str(), lumi_tools::phone_list_text(phones).c_str());
        value_release(phones);
        // The path comes from a second lookup, wanted only for source and split, so its phones are
        // released unread. It must get the same word and compound setting as the first lookup, or
        // the explanation could differ from the phones printed.
        if (explain) {
            lex::WordSource source;
            lex::CompoundSplit split;
            value_release(lex::word_phones(lumi_lex_main(), lex::is_lex_compound_rules(),
                                                word.c_str(), !no_compounds, &source, &split));
            std::printf("\t%s", lex::word_source_name(source));
            // The split is used only for a compound; the other paths print their name alone.
            if (source == lex::WordSource::compound)
                std::printf(" %s", opts.from_voice(lumi_pron::split_text(lumi_lex_main(), word.c_str(), split)).c_str());
        }
        std::printf("\n");
    }
    // A word with characters dropped is not the word given.
    return opts.dropped() ? lumi_cli::kExitFailure : lumi_cli::kExitOk;
}

const lumi_cli::Command kPhones("phones", "print the phones of words (lexicon, compounds, rules, stress)",
                                run_phones);

}  // namespace
