// Building lists of word strings in spoken order.
#pragma once

#include <cstring>

#include "core/val.h"

namespace lumi {

// A list of string values under construction: first cell and last cell.
struct word_list {
    val *first = nullptr;
    val *last = nullptr;
};

// Appends one word (copied).
inline void words_add(word_list &w, const char *word) {
    val *cell = list_cons(make_string_value(word), nullptr);
    if (w.last)
        list_set_tail(w.last, cell);
    else
        w.first = cell;
    w.last = cell;
}

// Appends a whole list, taking over its cells; null adds nothing.
inline void words_append(word_list &w, val *list) {
    if (!list) return;
    if (w.last)
        list_set_tail(w.last, list);
    else
        w.first = list;
    val *end = list;
    while (val *next = list_tail(end)) end = next;
    w.last = end;
}

// Hands the finished list over (null when empty) and leaves w empty.
inline val *words_take(word_list &w) {
    val *list = w.first;
    w.first = w.last = nullptr;
    return list;
}

// True when the list's first word is exactly `word`.
inline bool list_starts_with(const val *list, const char *word) {
    return list && std::strcmp(value_as_string(list_head(list)), word) == 0;
}

}  // namespace lumi
