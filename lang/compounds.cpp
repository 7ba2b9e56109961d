// Compound analysis: splitting an absent word into dictionary words and
// joining their phones with what the letter-to-sound trees say at the joins.
#include "lang/compounds.h"

#include <cstring>

#include "lang/data/is_lex_compound_data.h"
#include "lang/lexicon.h"

namespace lumi {

namespace lex {

namespace {

constexpr int kMaxPhones = 2 * kCompoundMaxLetters + 4;  // phones of one word or part
constexpr int kNameLen = 16;                             // one phone name with its terminator
constexpr int kNoSplit = 1000;                           // cost of a suffix no split explains

const compound_rules kIsLexCompoundRules = {
    is_lex_compound_links,
    is_lex_compound_endings,
    is_lex_compound_prefixes,
    is_lex_compound_shortened,
    is_lex_compound_choice,
};

bool is_vowel_letter(unsigned char c) {
    // a á e é i í o ó u ú y ý æ ö in ISO-8859-15
    static constexpr unsigned char kVowels[] = "a\341e\351i\355o\363u\372y\375\346\366";
    return c != 0 && std::strchr(reinterpret_cast<const char *>(kVowels), c) != nullptr;
}

bool is_rule_letter(const lts_rules *lts, unsigned char c) {
    if (!lts || !lts->letters) return c >= 'a' && c <= 'z';
    for (int i = 3; lts->letters[i]; ++i)
        if (static_cast<unsigned char>(lts->letters[i][0]) == c) return true;
    return false;
}

// True when the rest of word from at is one of the strings of list.
bool is_one_of(const char *const *list, const char *word, int at) {
    if (!list) return false;
    for (const char *const *s = list; *s; ++s)
        if (std::strcmp(*s, word + at) == 0) return true;
    return false;
}

// ---- the split ----------------------------------------------------------------

// First entry start after position from whose previous byte is 0xFF, or -1.
int32_t next_entry(const lexicon *lex, int32_t from) {
    for (int32_t q = from + 1; q < lex->byte_count; ++q)
        if (lex->entries[q - 1] == 0xFF) return q;
    return -1;
}

// Compares the word part of a decoded key with prefix: <0, 0 when the word
// starts with prefix, >0.
int compare_prefix(const char *key, const char *prefix, size_t len) {
    const char *w = key[0] ? key + 1 : key;
    return std::strncmp(w, prefix, len) == 0 ? 0 : std::strcmp(w, prefix) < 0 ? -1 : 1;
}

// Offset of the first entry whose word is not below prefix (bytes, as the
// entries are sorted), by halving the byte range; -1 when there is none.
int32_t first_entry_from(const lexicon *lex, const char *prefix) {
    if (!lex || !lex->entries || lex->byte_count <= 0) return -1;
    int32_t lo = 0, hi = lex->byte_count;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const int32_t start = lexicon_entry_near(lex, lo, mid, hi);
        // A word that begins with the prefix is not below it: not below is
        // the word at or after the prefix, compared as it is decoded.
        if (start > 0 && lexicon_entry_compare(lex, start, prefix) >= 0) {
            hi = start;
        } else {
            lo = next_entry(lex, start);
            if (lo < 0) return -1;
        }
    }
    return lo < lex->byte_count ? lo : -1;
}

// An entry that is word[begin, stem_end) followed by an ending, other than
// the word's own letters [stem_end, end); its offset or -1.
int32_t find_sibling(const lexicon *lex, const compound_rules *rules, const char *word, int begin,
                     int stem_end, int end) {
    constexpr int kMaxScan = 64;  // entries looked at after the stem
    char stem[kCompoundMaxLetters + 1], key[64];
    const int len = stem_end - begin;
    std::memcpy(stem, word + begin, static_cast<size_t>(len));
    stem[len] = '\0';
    int32_t at = first_entry_from(lex, stem);
    for (int k = 0; at >= 0 && k < kMaxScan; ++k, at = next_entry(lex, at)) {
        lexicon_entry_key(lex, at, key);
        if (compare_prefix(key, stem, static_cast<size_t>(len)) != 0) break;
        const char *rest = key + 1 + len;
        const int rn = static_cast<int>(std::strlen(rest));
        if (rn == end - stem_end &&
            std::memcmp(rest, word + stem_end, static_cast<size_t>(rn)) == 0)
            continue;  // the word's own form
        if (rn == 0) return at;
        for (const char *const *e = rules->endings; *e; ++e)
            if (std::strcmp(*e, rest) == 0) return at;
    }
    return -1;
}

// The entries that word[begin, ...) starts with, shortest first (at least
// kCompoundMinPart letters): one halving search per prefix length, which
// stops at the first prefix that no entry begins with.
struct EntryMatch {
    int end;
    int32_t entry;
};
constexpr int kMaxMatches = 16;

int entries_starting(const lexicon *lex, const char *word, int begin, int n, EntryMatch *out) {
    char prefix[kCompoundMaxLetters + 1], key[64];
    int count = 0;
    std::memcpy(prefix, word + begin, kCompoundMinPart - 1);
    for (int len = kCompoundMinPart; begin + len <= n && count < kMaxMatches; ++len) {
        prefix[len - 1] = word[begin + len - 1];
        prefix[len] = '\0';
        const int32_t at = first_entry_from(lex, prefix);
        if (at < 0) break;
        lexicon_entry_key(lex, at, key);
        if (compare_prefix(key, prefix, static_cast<size_t>(len)) != 0) break;
        if (key[0] && std::strcmp(key + 1, prefix) == 0) out[count++] = {begin + len, at};
    }
    return count;
}

// Best split of each suffix word[i, n): its cost (two per part, one more
// for a last part taken from another form of a word) and its first part;
// filled from the end of the word to its start.
struct SuffixSplit {
    int cost = kNoSplit;
    CompoundPart first{0, 0, 0, -1, false};
};

// True when a candidate (cost, first part) is better than the current best.
bool better(int cost, const CompoundPart &p, const SuffixSplit &best) {
    if (cost != best.cost) return cost < best.cost;
    if (p.word_end != best.first.word_end) return p.word_end > best.first.word_end;
    return p.end < best.first.end;  // fewer linking letters
}

constexpr int kPartCost = 2;

}  // namespace

const compound_rules *is_lex_compound_rules() { return &kIsLexCompoundRules; }

bool compound_split(const lexicon *lex, const lts_rules *lts, const compound_rules *rules,
                    const char *word, CompoundSplit *split) {
    if (!lex || !word || !split) return false;
    const int n = static_cast<int>(std::strlen(word));
    if (n < kCompoundMinPart + 1 || n > kCompoundMaxLetters) return false;
    for (int i = 0; i < n; ++i)
        if (!is_rule_letter(lts, static_cast<unsigned char>(word[i]))) return false;

    // What each position starts: an ending reaching the end of the word,
    // linking strings; and the vowel letters before it.
    constexpr int kMaxLinksAt = 4;
    bool ending_at[kCompoundMaxLetters + 1];
    int link_len[kCompoundMaxLetters + 1][kMaxLinksAt];
    int links_at[kCompoundMaxLetters + 1];
    int vowels_before[kCompoundMaxLetters + 1];
    vowels_before[0] = 0;
    for (int j = 0; j <= n; ++j) {
        ending_at[j] = j < n && rules && is_one_of(rules->endings, word, j);
        links_at[j] = 0;
        if (rules && rules->links)
            for (const char *const *l = rules->links; *l && links_at[j] < kMaxLinksAt; ++l) {
                const int ln = static_cast<int>(std::strlen(*l));
                if (j + ln < n && std::memcmp(word + j, *l, static_cast<size_t>(ln)) == 0)
                    link_len[j][links_at[j]++] = ln;
            }
        if (j < n)
            vowels_before[j + 1] =
                vowels_before[j] + (is_vowel_letter(static_cast<unsigned char>(word[j])) ? 1 : 0);
    }
    auto has_vowel = [&](int i, int j) { return vowels_before[j] > vowels_before[i]; };

    SuffixSplit best[kCompoundMaxLetters + 1];
    best[n].cost = 0;
    for (int i = n - kCompoundMinPart; i >= 0; --i) {
        SuffixSplit &here = best[i];
        EntryMatch match[kMaxMatches];
        const int matches = entries_starting(lex, word, i, n, match);
        for (int m = matches; m-- > 0;) {
            const int j = match[m].end;
            const int32_t entry = match[m].entry;
            if (i == 0 && j == n) continue;  // the word itself is absent
            if (!has_vowel(i, j)) continue;
            const bool tail = j == n || best[j].cost < kNoSplit;
            const uint8_t b = static_cast<uint8_t>(i), we = static_cast<uint8_t>(j);
            if (tail) {
                const CompoundPart p{b, we, we, entry, false};
                const int cost = kPartCost + best[j].cost;
                if (better(cost, p, here)) here = {cost, p};
            }
            if (ending_at[j]) {
                const CompoundPart p{b, we, static_cast<uint8_t>(n), entry, false};
                if (better(kPartCost, p, here)) here = {kPartCost, p};
            }
            for (int k = 0; k < links_at[j]; ++k) {
                const int to = j + link_len[j][k];
                if (best[to].cost >= kNoSplit) continue;
                const CompoundPart p{b, we, static_cast<uint8_t>(to), entry, false};
                const int cost = kPartCost + best[to].cost;
                if (better(cost, p, here)) here = {cost, p};
            }
        }
        // The last part as another form of a dictionary word: a stem that
        // some entry continues with an ending, followed by an ending of the
        // word's own (or by nothing).
        const int min_stem = i > 0 ? kCompoundMinLaterStem : kCompoundMinPart;
        if (rules && rules->endings && here.cost > kPartCost)
            for (int j = n; j >= i + min_stem; --j) {
                if (j < n && !ending_at[j]) continue;
                if (!has_vowel(i, j)) continue;
                const int32_t entry = find_sibling(lex, rules, word, i, j, n);
                if (entry < 0) continue;
                const CompoundPart p{static_cast<uint8_t>(i), static_cast<uint8_t>(j),
                                     static_cast<uint8_t>(n), entry, true};
                if (better(kPartCost + 1, p, here)) here = {kPartCost + 1, p};
                break;  // the longest stem
            }
    }
    // A short dictionary word of the prefix list as the first part.
    if (rules && rules->prefixes)
        for (const char *const *pre = rules->prefixes; *pre; ++pre) {
            const int len = static_cast<int>(std::strlen(*pre));
            if (len >= n || best[len].cost >= kNoSplit ||
                std::memcmp(word, *pre, static_cast<size_t>(len)) != 0)
                continue;
            const int32_t entry = lexicon_find(lex, *pre, '0');
            if (entry < 0) continue;
            const uint8_t we = static_cast<uint8_t>(len);
            const CompoundPart p{0, we, we, entry, false};
            if (better(kPartCost + best[len].cost, p, best[0]))
                best[0] = {kPartCost + best[len].cost, p};
        }
    const SuffixSplit &whole = best[0];
    if (whole.cost >= kNoSplit) return false;
    const CompoundPart &first = whole.first;
    if (first.end == n && first.word_end == n && !first.other_form) return false;
    split->parts = 0;
    for (int at = 0; at < n;) {
        if (split->parts == kCompoundMaxParts) return false;
        const CompoundPart &p = best[at].first;
        split->part[split->parts++] = p;
        at = p.end;
    }
    return true;
}

int compound_part_word(const lexicon *lex, const CompoundPart &part, char buf[64]) {
    char key[64];
    const int len = lexicon_entry_key(lex, part.entry, key);
    const int n = len > 0 ? len - 1 : 0;
    std::memcpy(buf, key + (len > 0 ? 1 : 0), static_cast<size_t>(n));
    buf[n] = '\0';
    return n;
}

// ---- the phones -------------------------------------------------------------------

namespace {

// Phones in order, each with the letter (its index in the word) it comes from.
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
    while (c->letter >= 0 &&
           !is_rule_letter(c->lts, static_cast<unsigned char>(c->word[c->letter])));
    if (c->letter < 0) return;  // more outputs than letters: never from a walk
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

// The dictionary phones of a part, each given the letter (counted in the
// whole word) it comes from: the phones are aligned, by the fewest edits,
// with what the letter-to-sound trees give for the entry's word alone. Of
// another form only the phones of the stem's letters are kept.
void dictionary_letter_phones(const lexicon *lex, const lts_rules *lts, const CompoundPart &part,
                              LetterPhones *out) {
    char key[64];
    const int key_len = compound_part_word(lex, part, key);
    NameCollect dict;
    lexicon_entry_phones(lex, part.entry, collect_name, &dict);
    LetterPhones guess;
    lts_letter_phones(lts, key, key_len, &guess);
    const int begin = part.begin, letters = part.word_end - part.begin;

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
    int i = rows, j = cols, next_letter = key_len - 1;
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
    int last = 0;
    for (int k = 0; k < rows; ++k) {
        int l = letter_of[k] < 0 ? 0 : letter_of[k];
        if (l < last) l = last;
        last = l;
        if (l < letters) out->add(dict.names[k], begin + l);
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
    static constexpr const char *kLongShort[][2] = {{"aa", "a"},   {"ee", "e"},  {"ii", "i"},
                                                    {"iih", "ih"}, {"oo", "o"},  {"ooe", "oe"},
                                                    {"uu", "u"},   {"uue", "ue"}};
    for (const auto &pair : kLongShort)
        if (std::strcmp(pair[0], phone) == 0) return pair[1];
    return phone;
}

bool is_vowel_phone(const char *phone) {
    // Vowel phone names start with a vowel letter; consonants never do.
    return std::strchr("aeiou", phone[0]) != nullptr;
}

// Appends a phone name to a text of names joined by blanks (names that do
// not fit are dropped: no letter gives more than a few phones).
void append_name(char *text, const char *name) {
    const size_t used = std::strlen(text), len = std::strlen(name);
    if (used + len + 2 > static_cast<size_t>(kCompoundPhoneText)) return;
    if (used) text[used] = ' ';
    std::memcpy(text + used + (used ? 1 : 0), name, len + 1);
}

void set_text(char *to, const char *from) {
    std::strncpy(to, from, kCompoundPhoneText - 1);
    to[kCompoundPhoneText - 1] = '\0';
}

// The names of a text with every long vowel replaced by its shortened one.
void shorten_text(const compound_rules *rules, const char *text, char *out) {
    out[0] = '\0';
    char name[kNameLen];
    for (const char *s = text; *s;) {
        while (*s == ' ') ++s;
        size_t len = 0;
        while (s[len] && s[len] != ' ') ++len;
        if (!len) break;
        const size_t keep = len < kNameLen - 1 ? len : kNameLen - 1;
        std::memcpy(name, s, keep);
        name[keep] = '\0';
        append_name(out, shortened_vowel(rules, name));
        s += len;
    }
}

// How two phone texts differ: "=" not at all, "len" in the length of
// their vowels only, "~" otherwise.
const char *difference(const char *a, const char *b) {
    if (std::strcmp(a, b) == 0) return "=";
    char x[kNameLen], y[kNameLen];
    for (;;) {
        while (*a == ' ') ++a;
        while (*b == ' ') ++b;
        if (!*a || !*b) return !*a && !*b ? "len" : "~";
        size_t la = 0, lb = 0;
        while (a[la] && a[la] != ' ') ++la;
        while (b[lb] && b[lb] != ' ') ++lb;
        if (la >= kNameLen || lb >= kNameLen) return "~";
        std::memcpy(x, a, la);
        x[la] = '\0';
        std::memcpy(y, b, lb);
        y[lb] = '\0';
        if (std::strcmp(base_vowel(x), base_vowel(y)) != 0) return "~";
        a += la;
        b += lb;
    }
}

constexpr int kMergedSources[] = {kFromTrees, kFromEntry};

const char *or_none(const char *text) { return text[0] ? text : "_"; }

// Walks the choice tree; node numbers are checked against nothing but the
// table's own structure (generated, every number inside it).
CompoundSource walk_choice(const compound_choice_node *nodes, const CompoundLetter &letter) {
    for (int at = 0;;) {
        const compound_choice_node &node = nodes[at];
        if (node.feature < 0 || node.feature >= kCompoundFeatures)
            return static_cast<CompoundSource>(node.choice);
        at = std::strcmp(letter.feature[node.feature], node.value) == 0 ? node.yes : node.no;
    }
}

}  // namespace

int compound_run_start(const CompoundSplit &split, const char *word, int k) {
    for (int p = 0; p < split.parts; ++p) {
        const CompoundPart &cp = split.part[p];
        if (k < cp.begin || k >= cp.end) continue;
        while (k > cp.begin && word[k] == word[k - 1]) --k;
        return k;
    }
    return k;
}

CompoundSource compound_choose(const compound_rules *rules, const CompoundLetter &letter) {
    if (rules && rules->choice) {
        const CompoundSource c = walk_choice(rules->choice, letter);
        if (c >= 0 && c < kCompoundSources) return c;
    }
    const char place = letter.feature[0][0];
    return place == 'L' || place == 'E' ? kFromTrees : kFromEntryShortened;
}

int compound_letters(const lexicon *lex, const lts_rules *lts, const compound_rules *rules,
                     const char *word, const CompoundSplit &split, CompoundLetter *out) {
    const int n = static_cast<int>(std::strlen(word));
    if (split.parts < 1 || n > kCompoundMaxLetters) return 0;
    for (int k = 0; k < n; ++k)
        for (auto &text : out[k].source) text[0] = '\0';
    LetterPhones whole;
    lts_letter_phones(lts, word, n, &whole);
    for (int i = 0; i < whole.count; ++i)
        append_name(out[whole.letter_of[i]].source[kFromTrees], whole.name[i]);
    for (int p = 0; p < split.parts; ++p) {
        const CompoundPart &cp = split.part[p];
        LetterPhones dict;
        dictionary_letter_phones(lex, lts, cp, &dict);
        for (int i = 0; i < dict.count; ++i)
            append_name(out[dict.letter_of[i]].source[kFromEntry], dict.name[i]);
        // A run of one letter is one sound, which either source may give
        // to any letter of the run: the run's first letter takes it all.
        for (int k = cp.begin + 1; k < cp.end; ++k) {
            const int r = compound_run_start(split, word, k);
            if (r == k) continue;
            for (const int s : kMergedSources) {
                char *to = out[r].source[s], *from = out[k].source[s];
                const size_t used = std::strlen(to), len = std::strlen(from);
                if (len && used + len + 2 <= static_cast<size_t>(kCompoundPhoneText)) {
                    if (used) to[used] = ' ';
                    std::memcpy(to + used + (used ? 1 : 0), from, len + 1);
                }
                from[0] = '\0';
            }
        }
        const bool join_before = p > 0;
        const bool join_after = p + 1 < split.parts || cp.end > cp.word_end || cp.other_form;
        for (int k = cp.begin; k < cp.end; ++k) {
            CompoundLetter &l = out[k];
            if (p > 0) {
                shorten_text(rules, l.source[kFromEntry], l.source[kFromEntryShortened]);
                shorten_text(rules, l.source[kFromTrees], l.source[kFromTreesShortened]);
            } else {
                set_text(l.source[kFromEntryShortened], l.source[kFromEntry]);
                set_text(l.source[kFromTreesShortened], l.source[kFromTrees]);
            }
            char *place = l.feature[0];
            if (k >= cp.word_end) {
                set_text(place, p + 1 < split.parts ? "L" : "E");
            } else {
                const int da = join_after ? cp.word_end - 1 - k : kCompoundMaxLetters;
                const int db = join_before ? k - cp.begin : kCompoundMaxLetters;
                const int d = da <= db ? da : db;
                if (d >= kCompoundMaxLetters) {
                    set_text(place, "in");
                } else {
                    place[0] = da <= db ? 'a' : 'b';
                    place[1] = static_cast<char>('0' + (d > 3 ? 3 : d));
                    place[2] = '\0';
                }
            }
            set_text(l.feature[1], p == 0 ? (cp.other_form ? "FO" : "F")
                                          : (cp.other_form ? "NO" : "N"));
        }
    }
    for (int k = 0; k < n; ++k) {
        CompoundLetter &l = out[k];
        auto letter_at = [&](char *to, int at) {
            to[0] = at >= 0 && at < n ? word[at] : '#';
            to[1] = '\0';
        };
        letter_at(l.feature[2], k);
        letter_at(l.feature[3], k - 1);
        letter_at(l.feature[4], k + 1);
        letter_at(l.feature[5], k - 2);
        letter_at(l.feature[6], k + 2);
        set_text(l.feature[7], or_none(l.source[kFromTrees]));
        set_text(l.feature[8], or_none(l.source[kFromEntry]));
        set_text(l.feature[9], difference(l.source[kFromTrees], l.source[kFromEntry]));
        set_text(l.feature[10], k > 0 ? or_none(out[k - 1].source[kFromEntry]) : "#");
        set_text(l.feature[11], k + 1 < n ? or_none(out[k + 1].source[kFromEntry]) : "#");
        set_text(l.feature[12], k > 0 ? or_none(out[k - 1].source[kFromTrees]) : "#");
        set_text(l.feature[13], k + 1 < n ? or_none(out[k + 1].source[kFromTrees]) : "#");
    }
    return n;
}

int compound_phones(const lexicon *lex, const lts_rules *lts, const compound_rules *rules,
                    const char *word, const CompoundSplit &split,
                    void (*emit)(const char *phone, void *ctx), void *ctx) {
    const int n = static_cast<int>(std::strlen(word));
    if (split.parts < 1 || n > kCompoundMaxLetters) return 0;
    CompoundLetter letters[kCompoundMaxLetters];
    compound_letters(lex, lts, rules, word, split, letters);

    int emitted = 0;
    bool vowel_before = false;
    char previous[kNameLen] = "";  // the last phone of the parts before
    for (int p = 0; p < split.parts; ++p) {
        const CompoundPart &cp = split.part[p];
        // The phones of this part's letters, in order.
        char out[kMaxPhones][kNameLen];
        int count = 0;
        auto put = [&](const char *s, size_t len) {
            if (count >= kMaxPhones || len >= kNameLen) return;
            char name[kNameLen];
            std::memcpy(name, s, len);
            name[len] = '\0';
            // The dictionary has (almost) no consonant twice in a row; a
            // repeat comes from two sources giving one sound to
            // neighbouring letters.
            const char *before = count ? out[count - 1] : previous;
            if (!is_vowel_phone(name) && std::strcmp(before, name) == 0) return;
            std::memcpy(out[count++], name, kNameLen);
        };
        for (int k = cp.begin; k < cp.end; ++k) {
            const char *text = letters[k].source[compound_choose(rules, letters[k])];
            for (const char *s = text; *s;) {
                while (*s == ' ') ++s;
                size_t len = 0;
                while (s[len] && s[len] != ' ') ++len;
                if (len) put(s, len);
                s += len;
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
        if (count) std::memcpy(previous, out[count - 1], kNameLen);
        vowel_before = vowel_before || vowel_here;
    }
    return emitted;
}

}  // namespace lex

}  // namespace lumi
