// Arbitrary words through lookup, letter-to-sound, syllables and stress.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/val.h"
#include "lang/lexicon.h"
#include "unitsel/phoneset.h"

using namespace lumi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // First byte: the part of speech; the rest: the word (no zero bytes).
    if (size == 0) return 0;
    const char pos[2] = {static_cast<char>(data[0] ? data[0] : '0'), '\0'};
    std::string word;
    for (size_t i = 1; i < size; ++i)
        if (data[i]) word += static_cast<char>(data[i]);
    value_release(lexicon_lookup(is_lex_setup(), word.c_str(), pos));
    value_release(lexicon_lookup(vox_is_lumi_lexicon(), word.c_str(), pos));
    value_release(lex::word_segments(voice_phoneset(), word.c_str()));
    return 0;
}
