// lumi phones WORD...: the phones the voice gives each word (lexicon or
// letter-to-sound, syllables, default stress), one line per word.
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "core/val.h"
#include "lang/lexicon.h"
#include "phone_list_text.h"
#include "unitsel/phoneset.h"

namespace {

// Lower-cases ISO-8859-15 letters (A-Z and the capitals 0xC0-0xDE but ×).
std::string lower_latin9(std::string s) {
    for (char &ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
            ch = static_cast<char>(c + 0x20);
    }
    return s;
}

int run_phones(int argc, char **argv) {
    lumi_cli::options opts(
        "lumi phones", "[--encoding ENC] [--] WORD...",
        "Prints the phones the voice gives each WORD (lexicon or letter-to-sound\n"
        "rules, syllables, default stress), one line per word: the word, a TAB and\n"
        "the phones.");
    std::vector<std::string> words;
    lumi_cli::text_encoding encoding;
    opts.encoding(&encoding, "utf-8 (default) or iso-8859-15, for the words");
    opts.operands("WORD", &words, "the words")->required();
    if (int code = opts.parse(argc, argv); code >= 0) return code;
    const phoneset *ps = voice_phoneset();
    for (const std::string &w : words) {
        val *phones = lumi_lex::word_segments(ps, lower_latin9(opts.to_voice(w)).c_str());
        std::printf("%s\t%s\n", w.c_str(), lumi_tools::phone_list_text(phones).c_str());
        value_release(phones);
    }
    // A word with characters dropped is not the word given.
    return opts.dropped() ? lumi_cli::kExitFailure : lumi_cli::kExitOk;
}

const lumi_cli::Command kPhones("phones", "print the phones of words (lexicon, rules, stress)",
                                run_phones);

}  // namespace
