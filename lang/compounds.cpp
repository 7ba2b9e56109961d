// Compound analysis: splitting an absent word into dictionary words and
// joining their phones with what the letter-to-sound trees say at the joins.
#include "lang/compounds.h"

#include <cstring>

#include "lang/data/is_lex_compound_data.h"
#include "lang/lexicon.h"

namespace lumi_lex {

namespace {

constexpr int kMaxPhones = 96;   // phones of one word or part
constexpr int kNameLen = 16;     // one phone name with its terminator
constexpr int kNoSplit = 1000;   // "parts" of a suffix no split explains
constexpr int kMaxEndingLen = 8;

const compound_rules kIsLexCompoundRules = {
    is_lex_compound_links,
    is_lex_compound_endings,
    is_lex_compound_shortened,
    is_lex_compound_join_letters,
};

bool is_vowel_letter(unsigned char c) {
    // a á e é i í o ó u ú y ý æ ö in ISO-8859-15
    static constexpr unsigned char kVowels[] = "a\341e\351i\355o\363u\372y\375\346\366";
    return c != 0 && std::strchr(reinterpret_cast<const char *>(kVowels), c) != nullptr;
}

bool has_vowel_letter(const char *s, int begin, int end) {
    for (int i = begin; i < end; ++i)
        if (is_vowel_letter(static_cast<unsigned char>(s[i]))) return true;
    return false;
}

bool is_rule_letter(const lts_rules *lts, unsigned char c) {
    if (!lts || !lts->letters) return c >= 'a' && c <= 'z';
    for (int i = 3; lts->letters[i]; ++i)
        if (static_cast<unsigned char>(lts->letters[i][0]) == c) return true;
    return false;
}

// True when word[begin, end) is an entry of the compiled lexicon.
bool is_entry(const lexicon *lex, const char *word, int begin, int end) {
    char key[kCompoundMaxLetters + 1];
    std::memcpy(key, word + begin, static_cast<size_t>(end - begin));
    key[end - begin] = '\0';
    return lexicon_find(lex, key, '0') >= 0;
}

// Length of the first string of list that word[at, limit) starts with and
// that is longer than after; 0 when none. With whole set, the string must
// end exactly at limit.
int match_at(const char *const *list, const char *word, int at, int limit, bool whole,
             int after) {
    if (!list) return 0;
    int best = 0;
    for (const char *const *s = list; *s; ++s) {
        const int n = static_cast<int>(std::strlen(*s));
        if (n <= after || at + n > limit || (whole && at + n != limit)) continue;
        if (std::memcmp(word + at, *s, static_cast<size_t>(n)) != 0) continue;
        if (best == 0 || n < best) best = n;
    }
    return best;
}

// ---- the split ----------------------------------------------------------------

// Best split of each suffix word[i, n): its number of parts and its first
// part; filled from the end of the word to its start.
struct SuffixSplit {
    int parts = kNoSplit;
    CompoundPart first{0, 0, 0};
};

// True when a candidate (parts, first part) is better than the current best.
bool better(int parts, const CompoundPart &p, const SuffixSplit &best) {
    if (parts != best.parts) return parts < best.parts;
    if (p.word_end != best.first.word_end) return p.word_end > best.first.word_end;
    return p.end < best.first.end;  // fewer linking letters
}

}  // namespace

const compound_rules *is_lex_compound_rules() { return &kIsLexCompoundRules; }

bool compound_split(const lexicon *lex, const lts_rules *lts, const compound_rules *rules,
                    const char *word, CompoundSplit *split) {
    if (!lex || !word || !split) return false;
    const int n = static_cast<int>(std::strlen(word));
    if (n < kCompoundMinPart + 1 || n > kCompoundMaxLetters) return false;
    for (int i = 0; i < n; ++i)
        if (!is_rule_letter(lts, static_cast<unsigned char>(word[i]))) return false;

    SuffixSplit best[kCompoundMaxLetters + 1];
    best[n].parts = 0;
    for (int i = n - kCompoundMinPart; i >= 0; --i) {
        SuffixSplit &here = best[i];
        for (int j = n; j >= i + kCompoundMinPart; --j) {
            if (i == 0 && j == n) continue;  // the word itself is absent
            if (!has_vowel_letter(word, i, j)) continue;
            // Cheap checks first: a part can only be followed by a split
            // suffix, a link and a split suffix, or (last) an ending.
            const bool tail = j == n || best[j].parts < kNoSplit;
            const int ending = rules ? match_at(rules->endings, word, j, n, true, 0) : 0;
            bool any_link = false;
            if (rules && rules->links)
                for (const char *const *l = rules->links; *l; ++l) {
                    const int ln = static_cast<int>(std::strlen(*l));
                    if (j + ln < n && best[j + ln].parts < kNoSplit &&
                        std::memcmp(word + j, *l, static_cast<size_t>(ln)) == 0)
                        any_link = true;
                }
            if (!tail && !ending && !any_link) continue;
            if (!is_entry(lex, word, i, j)) continue;
            const uint8_t b = static_cast<uint8_t>(i), we = static_cast<uint8_t>(j);
            if (tail) {
                const CompoundPart p{b, we, we};
                const int parts = 1 + best[j].parts;
                if (better(parts, p, here)) here = {parts, p};
            }
            if (ending) {
                const CompoundPart p{b, we, static_cast<uint8_t>(n)};
                if (better(1, p, here)) here = {1, p};
            }
            if (any_link)
                for (const char *const *l = rules->links; *l; ++l) {
                    const int ln = static_cast<int>(std::strlen(*l));
                    if (j + ln >= n || best[j + ln].parts >= kNoSplit ||
                        std::memcmp(word + j, *l, static_cast<size_t>(ln)) != 0)
                        continue;
                    const CompoundPart p{b, we, static_cast<uint8_t>(j + ln)};
                    const int parts = 1 + best[j + ln].parts;
                    if (better(parts, p, here)) here = {parts, p};
                }
        }
    }
    const SuffixSplit &whole = best[0];
    if (whole.parts > kCompoundMaxParts) return false;
    if (whole.parts == 1 && whole.first.end == whole.first.word_end) return false;
    split->parts = 0;
    for (int at = 0; at < n && split->parts < kCompoundMaxParts;) {
        const CompoundPart &p = best[at].first;
        split->part[split->parts++] = p;
        at = p.end;
    }
    return true;
}

// ---- the phones -------------------------------------------------------------------

namespace {

// Phones given per letter: for letter k, the phones [start[k], start[k+1]).
struct LetterPhones {
    int count = 0;
    char name[kMaxPhones][kNameLen];
    int letter_of[kMaxPhones];
    void add(const char *s, int letter) {
        if (count >= kMaxPhones) return;
        std::strncpy(name[count], s, kNameLen - 1);
        name[count][kNameLen - 1] = '\0';
        letter_of[count++] = letter;
    }
};

// Letter-to-sound phones of word[0, n) with the letter each comes from.
struct ReverseCollect {
    const char *word;
    int letter;  // counts down as outputs arrive from the last letter
    const lts_rules *lts;
    // Outputs arrive last letter first; kept reversed, turned at the end.
    char rev[kMaxPhones][kNameLen];
    int rev_letter[kMaxPhones];
    int rev_count = 0;
};

void collect_output(const char *output, void *ctx) {
    ReverseCollect *c = static_cast<ReverseCollect *>(ctx);
    // Skip back to the letter that produced this output.
    do --c->letter;
    while (c->letter >= 0 && !is_rule_letter(c->lts, static_cast<unsigned char>(c->word[c->letter])));
    char first[16], second[16];
    const int k = lts_output_phones(output, first, second);
    // Reversed order: second before first.
    if (k == 2 && c->rev_count < kMaxPhones) {
        std::memcpy(c->rev[c->rev_count], second, kNameLen);
        c->rev_letter[c->rev_count++] = c->letter;
    }
    if (k >= 1 && c->rev_count < kMaxPhones) {
        std::memcpy(c->rev[c->rev_count], first, kNameLen);
        c->rev_letter[c->rev_count++] = c->letter;
    }
}

void lts_letter_phones(const lts_rules *lts, const char *word, int n, LetterPhones *out) {
    char buf[kCompoundMaxLetters + 1];
    std::memcpy(buf, word, static_cast<size_t>(n));
    buf[n] = '\0';
    ReverseCollect c{buf, n, lts, {}, {}, 0};
    lts_predict_reverse(lts, buf, "", collect_output, &c);
    out->count = 0;
    for (int i = c.rev_count; i-- > 0;) out->add(c.rev[i], c.rev_letter[i]);
}

struct NameCollect {
    const char *names[kMaxPhones];
    int count = 0;
};

void collect_name(const char *phone, void *ctx) {
    NameCollect *c = static_cast<NameCollect *>(ctx);
    if (c->count < kMaxPhones) c->names[c->count++] = phone;
}

// The dictionary phones of word[begin, end), each given the letter (counted
// in the whole word) it comes from: the phones are aligned, by the fewest
// edits, with what the letter-to-sound trees give for the part alone.
void dictionary_letter_phones(const lexicon *lex, const lts_rules *lts, const char *word,
                              int begin, int end, LetterPhones *out) {
    char key[kCompoundMaxLetters + 1];
    std::memcpy(key, word + begin, static_cast<size_t>(end - begin));
    key[end - begin] = '\0';
    const int32_t at = lexicon_find(lex, key, '0');
    NameCollect dict;
    if (at >= 0) lexicon_entry_phones(lex, at, collect_name, &dict);
    LetterPhones guess;
    lts_letter_phones(lts, key, end - begin, &guess);

    // Edit distance between the dictionary phones (rows) and the guess.
    const int rows = dict.count, cols = guess.count;
    static constexpr int kCells = kMaxPhones + 1;
    uint8_t cost[kCells][kCells];
    for (int i = 0; i <= rows; ++i) cost[i][0] = static_cast<uint8_t>(i > 255 ? 255 : i);
    for (int j = 0; j <= cols; ++j) cost[0][j] = static_cast<uint8_t>(j > 255 ? 255 : j);
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= cols; ++j) {
            const int same = std::strcmp(dict.names[i - 1], guess.name[j - 1]) == 0 ? 0 : 1;
            int c = cost[i - 1][j - 1] + same;
            if (cost[i - 1][j] + 1 < c) c = cost[i - 1][j] + 1;
            if (cost[i][j - 1] + 1 < c) c = cost[i][j - 1] + 1;
            cost[i][j] = static_cast<uint8_t>(c > 255 ? 255 : c);
        }
    // Walk back: each dictionary phone takes the letter of the guessed
    // phone it is paired with; an inserted one the letter after it.
    int letter_of[kMaxPhones];
    int i = rows, j = cols, next_letter = end - begin - 1;
    while (i > 0) {
        const int same = j > 0 && std::strcmp(dict.names[i - 1], guess.name[j - 1]) == 0 ? 0 : 1;
        if (j > 0 && cost[i][j] == cost[i - 1][j - 1] + same) {
            letter_of[i - 1] = guess.letter_of[j - 1];
            next_letter = letter_of[i - 1];
            --i;
            --j;
        } else if (j > 0 && cost[i][j] == cost[i][j - 1] + 1) {
            --j;
        } else {
            letter_of[i - 1] = next_letter;
            --i;
        }
    }
    // Letters must not go backwards (an inserted phone before the first
    // paired one keeps the letter after it).
    for (int k = 0; k < rows; ++k) {
        int l = letter_of[k] < 0 ? 0 : letter_of[k];
        if (k > 0 && l < out->letter_of[out->count - 1] - begin) l = out->letter_of[out->count - 1] - begin;
        out->add(dict.names[k], begin + l);
    }
}

const char *shortened_vowel(const compound_rules *rules, const char *phone) {
    if (!rules || !rules->shortened) return phone;
    for (const char *const *p = rules->shortened; p[0] && p[1]; p += 2)
        if (std::strcmp(p[0], phone) == 0) return p[1];
    return phone;
}

// The short vowel of a long one (through the table of every long vowel:
// the shortened ones and the rest), else the phone itself.
const char *base_vowel(const char *phone) {
    static constexpr const char *kLongShort[][2] = {{"aa", "a"}, {"ee", "e"}, {"ii", "i"},
                                                    {"iih", "ih"}, {"oo", "o"}, {"ooe", "oe"},
                                                    {"uu", "u"}, {"uue", "ue"}};
    for (const auto &pair : kLongShort)
        if (std::strcmp(pair[0], phone) == 0) return pair[1];
    return phone;
}

bool is_vowel_phone(const char *phone) {
    // Vowel phone names start with a vowel letter; consonants never do.
    return std::strchr("aeiou", phone[0]) != nullptr;
}

}  // namespace

int compound_phones(const lexicon *lex, const lts_rules *lts, const compound_rules *rules,
                    const char *word, const CompoundSplit &split,
                    void (*emit)(const char *phone, void *ctx), void *ctx) {
    const int n = static_cast<int>(std::strlen(word));
    if (split.parts < 1 || n > kCompoundMaxLetters) return 0;
    const int window = rules ? rules->join_letters : 0;
    LetterPhones whole;
    lts_letter_phones(lts, word, n, &whole);

    // For every letter: taken from the trees (near a join, in links and
    // endings) or from its part's dictionary phones.
    bool from_trees[kCompoundMaxLetters];
    for (int p = 0; p < split.parts; ++p) {
        const CompoundPart &cp = split.part[p];
        const bool join_before = p > 0;
        const bool join_after = p + 1 < split.parts || cp.end > cp.word_end;
        for (int k = cp.begin; k < cp.end; ++k) {
            from_trees[k] = k >= cp.word_end || (join_before && k < cp.begin + window) ||
                            (join_after && k >= cp.word_end - window);
        }
    }

    // Never change source inside a run of one letter (a doubled consonant
    // is one sound, which the two sources may give to either letter).
    for (int k = 1; k < n; ++k)
        if (word[k] == word[k - 1] && from_trees[k] != from_trees[k - 1])
            from_trees[k] = from_trees[k - 1] = true;
    for (int k = n - 1; k > 0; --k)
        if (word[k] == word[k - 1] && from_trees[k] != from_trees[k - 1])
            from_trees[k] = from_trees[k - 1] = true;

    int emitted = 0, wi = 0;
    bool vowel_before = false;
    for (int p = 0; p < split.parts; ++p) {
        const CompoundPart &cp = split.part[p];
        LetterPhones dict;
        dictionary_letter_phones(lex, lts, word, cp.begin, cp.word_end, &dict);
        // The phones of this part's letters, in order.
        char out[kMaxPhones][kNameLen];
        int count = 0;
        auto put = [&](const char *s) {
            if (count >= kMaxPhones) return;
            std::strncpy(out[count], s, kNameLen - 1);
            out[count++][kNameLen - 1] = '\0';
        };
        int di = 0;
        for (int k = cp.begin; k < cp.end; ++k) {
            while (wi < whole.count && whole.letter_of[wi] < k) ++wi;
            while (di < dict.count && dict.letter_of[di] < k) ++di;
            if (from_trees[k] || k >= cp.word_end) {
                for (; wi < whole.count && whole.letter_of[wi] == k; ++wi)
                    put(p > 0 && k >= cp.begin + 1 ? shortened_vowel(rules, whole.name[wi]) : whole.name[wi]);
            } else {
                // The dictionary's phones; but a vowel's length follows
                // the letters after it, which the trees see across the
                // join: where the trees give the same vowels for the
                // letter, differing in length only, theirs are taken.
                int d0 = di, d1 = di, w0 = wi, w1 = wi;
                while (d1 < dict.count && dict.letter_of[d1] == k) ++d1;
                while (w1 < whole.count && whole.letter_of[w1] == k) ++w1;
                bool same_but_length = d1 - d0 == w1 - w0 && d1 > d0;
                for (int i = 0; same_but_length && i < d1 - d0; ++i)
                    same_but_length = std::strcmp(base_vowel(dict.name[d0 + i]),
                                                  base_vowel(whole.name[w0 + i])) == 0;
                for (int i = d0; i < d1; ++i) {
                    const char *ph = same_but_length ? whole.name[w0 + i - d0] : dict.name[i];
                    put(p > 0 ? shortened_vowel(rules, ph) : ph);
                }
                di = d1;
                wi = w1;
            }
        }
        bool vowel_here = false;
        for (int i = 0; i < count; ++i) vowel_here = vowel_here || is_vowel_phone(out[i]);
        if (p > 0 && vowel_before && vowel_here) {
            emit("-", ctx);
            ++emitted;
        }
        for (int i = 0; i < count; ++i) {
            emit(out[i], ctx);
            ++emitted;
        }
        vowel_before = vowel_before || vowel_here;
    }
    return emitted;
}

}  // namespace lumi_lex
