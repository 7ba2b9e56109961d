// The compiled lexicon: halving search of the entry area, part-of-speech
// resolution, decoding of keys and phones; and the voice's lexicon records.
#include "lang/lexicon.h"

#include <cstring>

#include "core/val.h"
#include "lang/data/is_lex_data.h"
#include "lang/data/is_lex_lts_data.h"

namespace lumi {

namespace lex {

namespace {

constexpr int kKeyMax = 63;  // decoded key buffer, terminator included

// First key start after position from (the first position q > from whose
// previous byte is 0xFF), or -1 when there is none below hi.
int32_t next_entry(const lexicon *lex, int32_t from, int32_t hi) {
    for (int32_t q = from + 1; q < hi; ++q)
        if (lex->entries[q - 1] == 0xFF) return q;
    return -1;
}

// Key start of the entry before the one whose key starts at start, or -1.
int32_t previous_entry(const lexicon *lex, int32_t start) {
    // Back over this entry's phones to the 0x00 ending the previous key.
    int32_t q = start - 2;
    while (q > 0 && lex->entries[q] != 0x00) --q;
    if (q <= 0) return -1;
    int32_t r = q - 1;
    while (r > 0 && lex->entries[r] != 0xFF) --r;
    return r > 0 ? r + 1 : -1;
}

// The word part of a decoded key (after the part-of-speech character).
const char *word_part(const char *key) { return key[0] ? key + 1 : key; }

int compare_bytes(const char *a, const char *b) {
    const unsigned char *x = reinterpret_cast<const unsigned char *>(a);
    const unsigned char *y = reinterpret_cast<const unsigned char *>(b);
    while (*x && *x == *y) {
        ++x;
        ++y;
    }
    return (*x > *y) - (*x < *y);
}

// Hands each piece of the key at offset to take(bytes, n) in turn while the
// key stays shorter than kKeyMax characters and take returns true.
template <class Take>
void walk_key(const lexicon *lex, int32_t offset, Take take) {
    int len = 0;
    for (int32_t q = offset; q < lex->byte_count && lex->entries[q] != 0x00; ++q) {
        const char one = static_cast<char>(lex->entries[q]);
        const char *piece = &one;
        int n = 1;
        if (lex->key_pieces) {
            piece = lex->key_pieces[lex->entries[q]];
            if (!piece) continue;
            n = static_cast<int>(std::strlen(piece));
        }
        if (len + n >= kKeyMax) break;  // the buffer holds 62 characters
        len += n;
        if (!take(piece, n)) return;
    }
}

}  // namespace

int lexicon_entry_key(const lexicon *lex, int32_t offset, char buf[64]) {
    int len = 0;
    walk_key(lex, offset, [&](const char *piece, int n) {
        std::memcpy(buf + len, piece, static_cast<size_t>(n));
        len += n;
        return true;
    });
    buf[len] = '\0';
    return len;
}

void lexicon_entry_phones(const lexicon *lex, int32_t offset,
                          void (*emit)(const char *phone, void *ctx), void *ctx) {
    // The phones lie between the previous 0x00 and the 0xFF before offset.
    int32_t first = offset - 1;
    while (first > 0 && lex->entries[first - 1] != 0x00) --first;
    for (int32_t q = first; q < offset - 1; ++q) {
        const uint8_t code = lex->entries[q];
        if (lex->phone_sequences) {
            const char *seq = lex->phone_sequences[code];
            if (!seq) continue;
            for (const unsigned char *s = reinterpret_cast<const unsigned char *>(seq); *s; ++s)
                emit(lex->phone_names[*s], ctx);
        } else {
            emit(lex->phone_names[code], ctx);
        }
    }
}

int lexicon_entry_compare(const lexicon *lex, int32_t offset, const char *word) {
    const unsigned char *y = reinterpret_cast<const unsigned char *>(word);
    bool first = true;  // the first decoded byte is the part-of-speech character
    int result = 0;  // set where a byte differs
    walk_key(lex, offset, [&](const char *piece, int n) {
        for (int i = 0; i < n; ++i) {
            const unsigned char c = static_cast<unsigned char>(piece[i]);
            if (first) {
                first = false;
                continue;
            }
            if (c != *y) {
                result = (c > *y) - (c < *y);
                return false;
            }
            ++y;
        }
        return true;
    });
    if (result != 0) return result;
    return -static_cast<int>(*y != 0);  // the key ended: equal, or before the word
}

int32_t lexicon_entry_near(const lexicon *lex, int32_t lo, int32_t mid, int32_t hi) {
    int32_t d = 0;
    for (; mid - d > lo && mid + d < hi; ++d) {
        if (lex->entries[mid + d - 1] == 0xFF) return mid + d;
        if (lex->entries[mid - d - 1] == 0xFF) return mid - d;
    }
    return mid - d;
}

int32_t lexicon_find(const lexicon *lex, const char *word, char pos) {
    // The empty word is never an entry (position 0 of the area decodes as
    // an empty key and must not match it).
    if (!lex || !lex->entries || lex->byte_count <= 0 || !word || !word[0]) return -1;
    char key[64];
    int32_t lo = 0, hi = lex->byte_count, found = -1;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const int32_t start = lexicon_entry_near(lex, lo, mid, hi);
        const int cmp = lexicon_entry_compare(lex, start, word);
        if (cmp == 0) {
            found = start;
            break;
        }
        if (cmp > 0) {
            hi = start;
        } else {
            lo = next_entry(lex, start + 1, hi);
            if (lo < 0) return -1;
        }
    }
    if (found < 0) return -1;

    // Part of speech: the nearest entry of the same word whose whole key
    // matches, looking back first, then forward; else the earliest one.
    auto same_word = [&](int32_t at) {
        lexicon_entry_key(lex, at, key);
        return compare_bytes(word_part(key), word) == 0;
    };
    int32_t earliest = found;
    for (int32_t at = found; at >= 0 && same_word(at); at = previous_entry(lex, at)) {
        earliest = at;
        if (key[0] == pos) return at;
    }
    for (int32_t at = next_entry(lex, found + 1, lex->byte_count); at >= 0 && same_word(at);
         at = next_entry(lex, at + 1, lex->byte_count))
        if (key[0] == pos) return at;
    return earliest;
}

}  // namespace lex

// ---- lookup into phone lists --------------------------------------------------

namespace {

// Builds a list of new string values in order.
struct PhoneList {
    val *head = nullptr;
    val *last = nullptr;
    void add(const char *phone) {
        val *cell = list_cons(make_string_value(phone), nullptr);
        if (last)
            list_set_tail(last, cell);
        else
            head = cell;
        last = cell;
    }
};

void add_phone(const char *phone, void *ctx) { static_cast<PhoneList *>(ctx)->add(phone); }

}  // namespace

val *lexicon_lookup(const lexicon *lex, const char *word, const char *pos) {
    if (!lex || !word) return nullptr;
    const char p = pos && pos[0] ? pos[0] : '0';
    if (lex->addenda) {
        for (const char *const *const *entry = lex->addenda; *entry; ++entry) {
            const char *key = (*entry)[0];
            if (!key || !key[0]) continue;
            if ((p == '0' || key[0] == '*' || key[0] == p) && std::strcmp(key + 1, word) == 0) {
                PhoneList out;
                for (const char *const *ph = *entry + 1; *ph; ++ph) out.add(*ph);
                return out.head;
            }
        }
    }
    const int32_t at = lex::lexicon_find(lex, word, p);
    if (at >= 0) {
        PhoneList out;
        lex::lexicon_entry_phones(lex, at, add_phone, &out);
        return out.head;
    }
    return lex->lts ? lts_apply(word, "", lex->lts) : nullptr;
}

// ---- the voice's lexicons -------------------------------------------------------

namespace {

const lts_rules kIsLexLts = {
    "is_lex_lts",
    is_lex_lts_roots,
    is_lex_lts_nodes,
    is_lex_lts_outputs,
    4,
    1,
    is_lex_lts_letters,
    1,
};

// Long compounds whose syllables follow their parts rather than the
// syllable-break rule.
const char *const kIsLexAdd1[] = {"0fors\346tisr\341\360herra",
                                  "f",
                                  "o1",
                                  "rh",
                                  "-",
                                  "s",
                                  "a",
                                  "j",
                                  "-",
                                  "d",
                                  "ih",
                                  "s",
                                  "-",
                                  "r",
                                  "a",
                                  "w",
                                  "th",
                                  "-",
                                  "hh",
                                  "e",
                                  "-",
                                  "r",
                                  "a",
                                  nullptr};
const char *const kIsLexAdd2[] = {"0heilbrig\360isr\341\360herra",
                                  "hh",
                                  "e1",
                                  "j",
                                  "l",
                                  "-",
                                  "b",
                                  "r",
                                  "ih",
                                  "gh",
                                  "-",
                                  "dh",
                                  "ih",
                                  "s",
                                  "-",
                                  "r",
                                  "a",
                                  "w",
                                  "th",
                                  "-",
                                  "hh",
                                  "e",
                                  "-",
                                  "r",
                                  "a",
                                  nullptr};
const char *const kIsLexAdd3[] = {"0utanr\355kisr\341\360herra",
                                  "uue1",
                                  "-",
                                  "d",
                                  "a",
                                  "n",
                                  "-",
                                  "r",
                                  "i",
                                  "-",
                                  "cj",
                                  "ih",
                                  "s",
                                  "-",
                                  "r",
                                  "a",
                                  "w",
                                  "th",
                                  "-",
                                  "hh",
                                  "e",
                                  "-",
                                  "r",
                                  "a",
                                  nullptr};
const char *const kIsLexAdd4[] = {"0landsli\360sma\360ur",
                                  "l",
                                  "a1",
                                  "n",
                                  "d",
                                  "s",
                                  "-",
                                  "d",
                                  "l",
                                  "ih",
                                  "dh",
                                  "s",
                                  "-",
                                  "m",
                                  "a",
                                  "-",
                                  "dh",
                                  "ue",
                                  "r",
                                  nullptr};
const char *const *const kIsLexAddenda[] = {kIsLexAdd1, kIsLexAdd2, kIsLexAdd3, kIsLexAdd4,
                                            nullptr};

const lexicon kIsLex = {
    "is_lex",   is_lex_entry_count, is_lex_entries,         is_lex_byte_count, is_lex_phone_names,
    &kIsLexLts, kIsLexAddenda,      is_lex_phone_sequences, is_lex_key_pieces,
};

// The voice lexicon for the host: brand and product names and words whose
// pronunciation the host should take from the voice, already syllabified.
const char *const kVox1[] = {"0l\372mi", "l", "uu1", "-", "m", "ih", nullptr};
const char *const kVox2[] = {"0google", "g", "u1", "-", "g", "u", "l", nullptr};
const char *const kVox3[] = {"0facebook", "f", "ee1", "j", "s", "-", "b", "u", "g", nullptr};
const char *const kVox4[] = {"0youtube", "j", "uu1", "-", "d", "j", "uu", "b", nullptr};
const char *const kVox5[] = {"0iphone", "a1", "j", "-", "f", "o", "w", "n", nullptr};
const char *const kVox6[] = {"0segjum", "s", "e1", "-", "j", "ue", "m", nullptr};
const char *const kVox7[] = {"0dagsetning", "d", "a1", "hx", "-",  "s", "e",    "hh",
                             "d",           "-", "n",  "i",  "ng", "g", nullptr};
const char *const kVox8[] = {"0notkun", "n", "o1", "d", "-", "g", "ue", "n", nullptr};
const char *const kVox9[] = {"0n\355ut\355u", "n", "ii1", "-", "t", "i", "-", "j", "ue", nullptr};
const char *const kVox10[] = {"0sautj\341n", "s", "ooe1", "j", "-",    "d",
                              "j",           "a", "w",    "n", nullptr};
const char *const kVox11[] = {"0\372ttaugar", "uu1", "-", "t",    "ooe", "j", "-",
                              "gh",           "a",   "r", nullptr};
const char *const kVox12[] = {"0jafnsj\372kt", "j", "a1", "b", "nh", "-", "s", "j", "u", "hx", "d",
                              nullptr};
const char *const *const kVoxAddenda[] = {kVox1, kVox2, kVox3,  kVox4,  kVox5,  kVox6,  kVox7,
                                          kVox8, kVox9, kVox10, kVox11, kVox12, nullptr};

const lexicon kVoxIsLumi = {
    "vox_is_lumi", 0, nullptr, 0, nullptr, nullptr, kVoxAddenda, nullptr, nullptr,
};

}  // namespace

const lexicon *is_lex_setup() { return &kIsLex; }
const lts_rules *is_lex_lts_rules() { return &kIsLexLts; }
const lexicon *vox_is_lumi_lexicon() { return &kVoxIsLumi; }

}  // namespace lumi
