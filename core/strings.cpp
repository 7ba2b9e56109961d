// Text helpers: copies, slices, prefixes, membership and splitting.
#include <cstring>

#include "core/val.h"

namespace lumi {

// Copies and cuts text into new blocks from mem_alloc, tests it against a prefix or a null-ended
// array, and splits it into a list of slices.
char *string_copy(const char *s) {
    if (!s) return nullptr;
    size_t n = std::strlen(s);
    char *c = static_cast<char *>(mem_alloc(static_cast<int64_t>(n) + 1, 1));
    // Only the n text bytes are written: the ending zero relies on mem_alloc giving zeroed memory.
    std::memcpy(c, s, n);
    return c;
}

char *string_slice(const char *s, int64_t start, int64_t n) {
    if (!s) return nullptr;
    // The slice never reaches past the text's end.
    if (start < 0) start = 0;
    if (n < 0) n = 0;
    int64_t len = static_cast<int64_t>(strnlen(s, static_cast<size_t>(start + n)));
    if (start > len) start = len;
    // With "hello", start 3 and n 10, len is 5 and n drops to 2, giving "lo".
    if (n > len - start) n = len - start;
    char *c = static_cast<char *>(mem_alloc(n + 1, 1));
    std::memcpy(c, s + start, static_cast<size_t>(n));
    return c;
}

int string_has_prefix(const char *s, const char *prefix) {
    if (!s || !prefix) return 0;
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

int string_in_list(const char *s, const char *const *array) {
    if (!s || !array) return 0;
    for (; *array; array++)
        if (std::strcmp(s, *array) == 0) return 1;
    return 0;
}

val *split_string(const char *s, const char *delimiters) {
    if (!s) return nullptr;
    if (!delimiters) delimiters = "";
    val *pieces = nullptr;
    const char *p = s;
    while (*p) {
        // Skips a whole run of delimiters, so no piece is empty: "a,,b" split at "," gives "a" and
        // "b".
        size_t skip = std::strspn(p, delimiters);
        p += skip;
        if (!*p) break;
        size_t n = std::strcspn(p, delimiters);
        pieces = list_cons(adopt_string_value(string_slice(p, 0, static_cast<int64_t>(n))), pieces);
        p += n;
    }
    // Pieces were added at the front, so reversing restores text order.
    return list_reverse(pieces);
}

}  // namespace lumi
