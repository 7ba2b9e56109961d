// The reference host's utterance builder.
#include "host/utterance_builder.h"

#include <cstring>
#include <vector>

#include "core/featpath.h"
#include "core/utterance.h"
#include "core/val.h"
#include "host/tokenizer.h"
#include "host/utt.h"
#include "host/voice_functions.h"

using namespace lumi;

namespace lumi_host {

namespace {

// An existing relation is reused with its items; utterance_add_relation alone would delete it and
// start an empty one.
relation *relation_of(utterance *utt, const char *name) {
    val *v = featureset_get(utt->relations, name);
    return v != nullptr ? value_relation(v) : utterance_add_relation(utt, name);
}

// A phone name without its stress digits; `stressed` when it carried "1".
std::string bare_phone(const char *phone, bool *stressed) {
    std::string name = phone;
    *stressed = false;
    // Strips the whole run of trailing digits: "ah1" gives "ah" and stressed, "ah0" gives "ah" and
    // not stressed. The empty test comes first because back() needs a character.
    while (!name.empty() && std::strchr("0123", name.back()) != nullptr) {
        if (name.back() == '1') *stressed = true;
        name.pop_back();
    }
    return name;
}

bool has_any(const char *punc, const char *set) {
    return punc != nullptr && std::strpbrk(punc, set) != nullptr;
}

}  // namespace

// Afterwards all six relations exist, so finish_utterance can read the head of Phrase even when no
// phrase was added.
UtteranceBuilder::UtteranceBuilder(utterance *utt)
    : utt_(utt),
      token_(relation_of(utt, "Token")),
      word_(relation_of(utt, "Word")),
      phrase_(relation_of(utt, "Phrase")),
      syllable_(relation_of(utt, "Syllable")),
      sylstructure_(relation_of(utt, "SylStructure")),
      segment_(relation_of(utt, "Segment")) {}

// Remembers the last daughter added, so a run of daughters for one parent links each new one
// directly instead of looking up the last again. If the parent changed, or something now follows
// the remembered item, the lookup is done. Each parent-child kind has its own Daughters, so adding
// syllables doesn't disturb the place kept for segments. The remembered items must still exist at
// the next call.
item *UtteranceBuilder::append_daughter(Daughters &d, item *parent, item_content *c) {
    if (parent == nullptr) return nullptr;
    item *added = d.parent == parent && d.last != nullptr && d.last->next == nullptr
                      ? item_insert_after(d.last, c)
                      : item_append_daughter(parent, c);
    d.parent = parent;
    d.last = added;
    return added;
}

item *UtteranceBuilder::add_token(const char *name, const char *punc) {
    item *t = relation_append(token_, nullptr);
    item_set_feature_string(t, "name", name);
    item_set_feature_string(t, "punc", punc != nullptr ? punc : "");
    return t;
}

item *UtteranceBuilder::add_word(item *token, const char *name) {
    item *w = relation_append(word_, nullptr);
    item_set_feature_string(w, "name", name);
    // The daughter shares the word's content, so a feature set through either item is seen from
    // both. Without a token the word stands in Word alone.
    if (token != nullptr) append_daughter(token_words_, token, w->contents);
    return w;
}

item *UtteranceBuilder::add_phrase(const char *name) {
    item *p = relation_append(phrase_, nullptr);
    item_set_feature_string(p, "name", name);
    return p;
}

void UtteranceBuilder::add_phrase_word(item *phrase, item *word) {
    // A content may stand in Phrase only once, so adding the same word again ends the process.
    append_daughter(phrase_words_, phrase, word->contents);
}

item *UtteranceBuilder::add_syllable(item *word, int stress) {
    item *s = relation_append(syllable_, nullptr);
    item_set_feature_string(s, "name", "syl");
    item_set_feature_int(s, "stress", stress);
    item *w = item_in_relation(word, "SylStructure");
    // The first syllable of a word makes its top-level SylStructure item; later ones must find
    // that item, as a second append of the same content would be fatal.
    if (w == nullptr) w = relation_append(sylstructure_, word->contents);
    append_daughter(word_syllables_, w, s->contents);
    return s;
}

item *UtteranceBuilder::add_segment(item *syllable, const char *name) {
    item *seg = relation_append(segment_, nullptr);
    item_set_feature_string(seg, "name", name);
    append_daughter(syllable_segments_, item_in_relation(syllable, "SylStructure"), seg->contents);
    return seg;
}

item *UtteranceBuilder::add_pause() {
    // A pause gets no parent in SylStructure, so walks from words down to segments don't meet it.
    item *seg = relation_append(segment_, nullptr);
    item_set_feature_string(seg, "name", "pau");
    return seg;
}

void add_word_phones(UtteranceBuilder *b, item *word, const val *phones) {
    // The syllables are the runs of phones between "-" marks (an empty run
    // adds nothing), each stressed when one of its phones carries "1"; each
    // is added with its stress, then its segments.
    const val *cell = phones;
    // Each run is read twice, because add_syllable wants the stress before any segment is added.
    // The phones hh ah0 - l ow1 give a syllable hh ah with stress 0, then l ow with stress 1. The
    // second pass stops on the mark, which the next round skips.
    while (cell != nullptr) {
        if (std::strcmp(value_as_string(list_head(cell)), "-") == 0) {
            cell = list_tail(cell);
            continue;
        }
        const val *end = cell;
        int stress = 0;
        for (; end != nullptr; end = list_tail(end)) {
            const char *phone = value_as_string(list_head(end));
            if (std::strcmp(phone, "-") == 0) break;
            bool stressed;
            bare_phone(phone, &stressed);
            if (stressed) stress = 1;
        }
        item *syl = b->add_syllable(word, stress);
        for (; cell != end; cell = list_tail(cell)) {
            bool stressed;
            const std::string name = bare_phone(value_as_string(list_head(cell)), &stressed);
            b->add_segment(syl, name.c_str());
        }
    }
}

// The open phrase is carried from token to token through *phrase; null means the next word opens
// one. A token without words opens nothing, but its punctuation can still close the phrase already
// open.
void add_token_words(UtteranceBuilder *b, item *token, const val *words, item **phrase) {
    for (const val *cell = words; cell != nullptr; cell = list_tail(cell)) {
        item *w = b->add_word(token, value_as_string(list_head(cell)));
        if (*phrase == nullptr) *phrase = b->add_phrase("BB");
        b->add_phrase_word(*phrase, w);
    }
    if (*phrase == nullptr) return;
    const char *punc = item_feature_string(token, "punc");
    // The stronger marks are tested first, so "?," leaves the name "BB"; "," alone changes it to
    // "B". A phrase that no mark closes also stays "BB".
    if (has_any(punc, ".!?")) {
        *phrase = nullptr;
    } else if (has_any(punc, ",:;")) {
        item_set_feature_string(*phrase, "name", "B");
        *phrase = nullptr;
    }
}

// Searches backwards past words that got no syllables. The result is an item of SylStructure, not
// of Syllable.
item *phrase_last_syllable(const item *phrase) {
    for (item *w = item_last_daughter(phrase); w != nullptr; w = item_prev(w)) {
        item *syl = item_last_daughter(item_in_relation(w, "SylStructure"));
        if (syl != nullptr) return syl;
    }
    return nullptr;
}

void finish_utterance(UtteranceBuilder *b, const BuildOptions &options) {
    utterance *utt = b->utt();
    const features *f = utt->features;
    Pronouncer pronounce = options.pronounce;
    if (!pronounce) {
        auto w2s =
            voice_function<itemfunc>(f, "wordtosegments_func", VT_ITEMFUNC);
        // Captured by copy, since the lambda outlives this block. With no voice function either,
        // each word gets a null list and adds no segments.
        pronounce = [w2s](item *word) { return w2s != nullptr ? w2s(word) : nullptr; };
    }

    // Phones per word, phrase by phrase, with pauses at the start and after
    // every phrase.
    b->add_pause();
    relation *phrases = utterance_relation(utt, "Phrase");
    for (item *p = phrases->head; p != nullptr; p = item_next(p)) {
        for (item *w = item_first_daughter(p); w != nullptr; w = item_next(w)) {
            val *phones = pronounce(w);
            add_word_phones(b, w, phones);
            value_release(phones);
        }
        // Two phrases give three pauses in all; an utterance without phrases keeps just the
        // opening one.
        b->add_pause();
    }

    // Runs once the segments of every phrase are in place, so it can work across word and phrase
    // boundaries.
    if (auto postlex = voice_function<uttfunc>(f, "postlex_func", VT_UTTFUNC)) {
        postlex(utt);
    }
    if (auto endtone =
            voice_function<itemfunc>(f, "phrasesylendtone_func", VT_ITEMFUNC)) {
        for (item *p = phrases->head; p != nullptr; p = item_next(p)) {
            val *tone = endtone(p);
            item *last = phrase_last_syllable(p);
            // The tone is either stored with the syllable or released, so a phrase without
            // syllables doesn't leak it.
            if (tone != nullptr && last != nullptr) {
                item_set_feature(item_in_relation(last, "Syllable"), "endtone", tone);
            } else {
                value_release(tone);
            }
        }
    }
    if (!options.durations) return;
    if (auto duration =
            voice_function<uttfunc>(f, "duration_func", VT_UTTFUNC)) {
        duration(utt);
    }
}

utterance *build_utterance(const voice *v, const char *text, const BuildOptions &options) {
    utterance *utt = utterance_new(v);
    // The builder must come before the lookup below, as its constructor creates the Token relation
    // that tokenize_text fills.
    UtteranceBuilder b(utt);
    relation *tokens = utterance_relation(utt, "Token");
    tokenize_text(tokens, text, voice_token_sets(utt->features));

    // Declared outside the callback so that one phrase can span several tokens.
    item *phrase = nullptr;
    read_tokens(tokens, voice_token_readers(utt->features),
                [&](item *token, val *words, int) { add_token_words(&b, token, words, &phrase); });
    finish_utterance(&b, options);
    return utt;
}

}  // namespace lumi_host
