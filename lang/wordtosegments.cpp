// Word to segments and default stress.
#include <cstring>

#include "core/utterance.h"
#include "core/val.h"
#include "lang/lexicon.h"
#include "lang/syllabify.h"
#include "unitsel/ffuncs.h"
#include "unitsel/phoneset.h"

namespace lumi_lex {

val *stress_phones(const phoneset *ps, val *phones, const char *gpos) {
    int syllables = 0;
    bool in_syllable = false;
    for (val *c = phones; c; c = list_tail(c)) {
        const char *name = value_as_string(list_head(c));
        if (std::strcmp(name, "-") == 0) {
            in_syllable = false;
            continue;
        }
        const size_t n = std::strlen(name);
        if (n > 0 && name[n - 1] == '1') return phones;  // stress already given
        if (!in_syllable) ++syllables;
        in_syllable = true;
    }
    if (syllables == 1 && gpos && std::strcmp(gpos, "content") != 0) return phones;
    for (val *c = phones; c && !is_syllable_mark(c); c = list_tail(c)) {
        if (std::strcmp(phone_entry_feature(ps, c, "vc"), "+") != 0) continue;
        const char *name = value_as_string(list_head(c));
        const size_t n = std::strlen(name);
        char *stressed = static_cast<char *>(mem_alloc(static_cast<int64_t>(n) + 2, 1));
        std::memcpy(stressed, name, n);
        stressed[n] = '1';
        val *old = list_head(c);
        list_set_head(c, adopt_string_value(stressed));
        value_release(old);
    }
    return phones;
}

val *word_segments(const phoneset *ps, const char *word) {
    val *phones = lexicon_lookup(is_lex_setup(), word, "0");
    phones = syllabify(ps, phones, syl_break_rule);
    return stress_phones(ps, phones, gpos_label(word));
}

}  // namespace lumi_lex

val *stress_default(item *word, val *phones) {
    const char *name = item_feature_string(word, "name");
    return lumi_lex::stress_phones(item_phoneset(word), phones, gpos_label(name ? name : ""));
}

val *wordtosegments_func(item *word) {
    const char *name = item_feature_string(word, "name");
    return lumi_lex::word_segments(item_phoneset(word), name ? name : "");
}
