// Letter-to-sound rules: one decision tree per letter over the letters on
// each side of it.
#include <cstring>

#include "core/val.h"
#include "lang/lexicon.h"

namespace lumi {

namespace lex {

namespace {

constexpr int kMaxWidth = 8;

int letter_index(const lts_rules *rules, unsigned char c) {
    if (!rules->letters) return (c >= 'a' && c <= 'z') ? c - 'a' : -1;
    for (int i = 3; rules->letters[i]; ++i)
        if (static_cast<unsigned char>(rules->letters[i][0]) == c) return i - 3;
    return -1;
}

uint16_t le16(const uint8_t b[2]) { return static_cast<uint16_t>(b[0] | (b[1] << 8)); }

}  // namespace

int lts_predict_reverse(const lts_rules *rules, const char *word, const char *extra,
                        void (*emit)(const char *output, void *ctx), void *ctx) {
    if (!rules || !word) return 0;
    const int w = rules->context_width < 1           ? 1
                  : rules->context_width > kMaxWidth ? kMaxWidth
                                                     : rules->context_width;
    const size_t n = std::strlen(word);
    const size_t extra_len = extra ? std::strlen(extra) : 0;
    // The padded word is w-1 "0", "#", the word, "#", w-1 "0"; its
    // characters are computed where they are needed.
    auto padded = [&](size_t q) -> unsigned char {
        const size_t uw = static_cast<size_t>(w);
        if (q + 1 < uw) return '0';
        if (q + 1 == uw) return '#';
        if (q < uw + n) return static_cast<unsigned char>(word[q - uw]);
        if (q == uw + n) return '#';
        return '0';
    };
    int count = 0;
    for (size_t k = n; k-- > 0;) {
        const size_t p = static_cast<size_t>(w) + k;
        const int li = letter_index(rules, static_cast<unsigned char>(word[k]));
        if (li < 0) continue;
        const uint32_t root = rules->letter_roots[li];
        const uint32_t base = rules->relative_numbering == 1 ? root : 0;
        uint32_t at = root;
        while (rules->nodes[at].position != LTS_LEAF) {
            const lts_node &node = rules->nodes[at];
            // Context positions 0..w-1 are the letters before (0 the
            // farthest), w..2w-1 the letters after, then the extra string.
            const size_t pos = node.position;
            unsigned char c = 0;
            if (pos < static_cast<size_t>(w))
                c = padded(p - static_cast<size_t>(w) + pos);
            else if (pos < 2 * static_cast<size_t>(w))
                c = padded(p + 1 + pos - static_cast<size_t>(w));
            else if (pos - 2 * static_cast<size_t>(w) < extra_len)
                c = static_cast<unsigned char>(extra[pos - 2 * static_cast<size_t>(w)]);
            at = base + le16(c == node.letter && c != 0 ? node.yes : node.no);
        }
        emit(rules->outputs[rules->nodes[at].letter], ctx);
        ++count;
    }
    return count;
}

int lts_output_phones(const char *output, char first[16], char second[16]) {
    first[0] = second[0] = '\0';
    if (!output || std::strcmp(output, "epsilon") == 0) return 0;
    const char *dash = std::strchr(output, '-');
    auto take = [](const char *from, size_t len, char out[16]) {
        if (len > 15) len = 15;
        std::memcpy(out, from, len);
        out[len] = '\0';
        if (len > 0 && out[len - 1] == '0') out[len - 1] = '\0';
    };
    if (!dash) {
        take(output, std::strlen(output), first);
        return 1;
    }
    take(output, static_cast<size_t>(dash - output), first);
    take(dash + 1, std::strlen(dash + 1), second);
    return 2;
}

}  // namespace lex

namespace {

// Outputs come from the last letter to the first: each result is put in
// front, so the list ends up in word order.
void prepend_output(const char *output, void *ctx) {
    char first[16], second[16];
    const int n = lex::lts_output_phones(output, first, second);
    val **list = static_cast<val **>(ctx);
    if (n == 2) *list = list_cons(make_string_value(second), *list);
    if (n >= 1) *list = list_cons(make_string_value(first), *list);
}

}  // namespace

val *lts_apply(const char *word, const char *extra, const lts_rules *rules) {
    val *list = nullptr;
    lex::lts_predict_reverse(rules, word, extra ? extra : "", prepend_output, &list);
    return list;
}

}  // namespace lumi
