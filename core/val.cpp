// Values: the type table with its delete operations, hold counts, number
// and text readers, typed accessors, comparison and lists.
#include "core/val.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "core/payload_deletes.h"
#include "core/utterance.h"

namespace lumi {

// ---- the value type table ---------------------------------------------------
namespace {

using payload_delete = void (*)(void *);

// Makes, holds, reads, compares and frees typed values and list cells, which travel under one
// pointer type and are told apart by the low bit of their first 16-bit word. New values start with
// hold count 0, storing one in a cell adds a hold, and value_release counts down until the value
// is deleted, with its payload if the type table names a delete operation. Cells carry no count,
// so a chain has one owner, and releasing its first cell releases the whole chain. Readers and
// typed accessors end the process on a type they do not accept.
struct value_type_row {
    const char *name;
    payload_delete del;  // null: the payload belongs to somebody else
};

// These wrappers give the typed delete functions the one void pointer signature that the table
// stores.
void delete_utterance(void *p) { utterance_delete(static_cast<utterance *>(p)); }
void delete_wave(void *p) { wave_delete(static_cast<wave *>(p)); }
void delete_track(void *p) { track_delete(static_cast<track *>(p)); }
void delete_diphonedb(void *p) { diphonedb_delete(p); }
void delete_wavesynth(void *p) { wavesynth_delete(static_cast<wavesynth *>(p)); }
void delete_audiotag(void *p) {
    audiotag *tag = static_cast<audiotag *>(p);
    if (!tag) return;
    mem_free(tag->data);
    mem_free(tag);
}
void delete_features(void *p) { featureset_delete(static_cast<features *>(p)); }

// Row r describes type code 2r + 1.
constexpr value_type_row kValueTypes[VT_TYPE_ROWS] = {
    {"int", nullptr},                        // 1
    {"float", nullptr},                      // 3
    {"string", nullptr},                     // 5: the text is freed by value_release
    {"utterance", delete_utterance},         // 7
    {"wave", delete_wave},                   // 9
    {"track", delete_track},                 // 11
    {"", nullptr},                           // 13
    {"uttfunc", nullptr},                    // 15
    {"ffunc", nullptr},                      // 17
    {"relation", nullptr},                   // 19
    {"item", nullptr},                       // 21
    {"cart", nullptr},                       // 23
    {"phoneset", nullptr},                   // 25
    {"lexicon", nullptr},                    // 27
    {"dur_stats", nullptr},                  // 29
    {"diphonedb", delete_diphonedb},         // 31
    {"", nullptr},                           // 33
    {"wavesynth", delete_wavesynth},         // 35
    {"audiotag", delete_audiotag},           // 37
    {"", nullptr},                           // 39
    {"userdata", nullptr},                   // 41
    {"itemfunc", nullptr},                   // 43
    {"features", delete_features},           // 45
    {"phonefunc", nullptr},                  // 47
    {"xsampafunc", nullptr},                 // 49
    {"allwordposfunc", nullptr},             // 51
    {"zdur_cart", nullptr},                  // 53
    {"valfunc", nullptr},                    // 55
    {"string_tokenizer_new_func", nullptr},  // 57
    {"join_cost_func", nullptr},             // 59
};

// Maps an odd code to its row: 7 gives (7 - 1) / 2 = 3, the utterance row. Zero, negative, even
// and too large codes give null, so callers must test the result.
const value_type_row *type_row(int code) {
    if (code < 1 || code % 2 == 0) return nullptr;
    int row = (code - 1) / 2;
    return row < VT_TYPE_ROWS ? &kValueTypes[row] : nullptr;
}

// The first 16-bit word of a value or a cell: odd for a value.
bool first_word_odd(const void *p) {
    uint16_t w;
    // Copying the bytes lets the word be read before it is known whether p points at a value or a
    // cell.
    std::memcpy(&w, p, sizeof w);
    return (w & 1) != 0;
}

val *new_value(int code) {
    val *v = static_cast<val *>(mem_alloc(1, sizeof(val)));
    // The cast loses nothing: the codes are either the built-in ones or have passed the INT16_MAX
    // check in make_typed_value. The hold count is 0 because mem_alloc clears the block.
    v->type = static_cast<int16_t>(code);
    return v;
}

// Frees the value whatever its count, so value_release must decide first. Texts are freed here
// directly and numbers own nothing; for the other types a missing row or a null delete operation
// leaves the payload alone.
void delete_value(val *v) {
    if (v->type == VT_STRING) {
        mem_free(v->v.s);
    } else if (v->type >= VT_UTTERANCE) {
        const value_type_row *row = type_row(v->type);
        if (row && row->del) row->del(v->v.p);
    }
    mem_free(v);
}

}  // namespace

const char *value_type_name(int type_code) {
    const value_type_row *row = type_row(type_code);
    return row ? row->name : "";
}

// ---- construction ---------------------------------------------------------------
val *make_int_value(int32_t i) {
    val *v = new_value(VT_INT);
    v->v.i = i;
    return v;
}

val *make_float_value(float f) {
    val *v = new_value(VT_FLOAT);
    v->v.f = f;
    return v;
}

val *make_string_value(const char *text) { return adopt_string_value(string_copy(text)); }

val *adopt_string_value(char *text) {
    val *v = new_value(VT_STRING);
    v->v.s = text;
    return v;
}

val *make_typed_value(int type_code, void *p) {
    // An even code would make the value read as a list cell.
    if (type_code < 1 || type_code % 2 == 0 || type_code > INT16_MAX)
        LUMI_FATAL("a value type code must be odd and positive");
    val *v = new_value(type_code);
    v->v.p = p;
    return v;
}

// ---- holding and releasing --------------------------------------------------------
bool value_is_cell(const val *v) { return v && !first_word_odd(v); }

// Cells come back unchanged, so putting one list into two others leaves no record of the second
// owner, and releasing both would free its cells twice.
val *value_hold(val *v) {
    if (!v || value_is_cell(v) || v->hold == -1) return v;
    // A count that would overflow turns the value into a constant: it is
    // never deleted rather than deleted while still held.
    v->hold = v->hold == INT16_MAX ? -1 : static_cast<int16_t>(v->hold + 1);
    return v;
}

void value_release(val *v) {
    while (v) {
        if (value_is_cell(v)) {
            val_cons *cell = reinterpret_cast<val_cons *>(v);
            // Heads are released by recursion, so stack use grows with the nesting of lists, not
            // with their length.
            value_release(static_cast<val *>(cell->head));
            // The tail is released in this loop, so long lists need no deep stack.
            v = reinterpret_cast<val *>(cell->tail);
            mem_free(cell);
            continue;
        }
        if (v->hold == -1) return;
        // Counts 0 and 1 both fall through to deletion: a new value that was never stored goes
        // with one release, as does one with a single holder. A count of 2 drops to 1 and the
        // value stays.
        if (v->hold > 1) {
            v->hold--;
            return;
        }
        delete_value(v);
        return;
    }
}

// ---- reading numbers and texts ------------------------------------------------------
namespace {

// The range from tab to carriage return also takes in newline, vertical tab and form feed,
// whatever the locale.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The decimal integer at the start of s (after white space and a sign),
// clamped to 32 bits; 0 when there is none.
int32_t leading_int(const char *s) {
    if (!s) return 0;
    while (is_space(*s)) s++;
    bool negative = *s == '-';
    if (*s == '-' || *s == '+') s++;
    int64_t n = 0;
    for (; is_digit(*s); s++) {
        n = n * 10 + (*s - '0');
        // Capping at 2147483648 on each digit keeps n far from 64-bit overflow however long the
        // text is, and leaves room for INT32_MIN. So "99999999999" ends as 2147483647 and
        // "-99999999999" as -2147483648.
        if (n > static_cast<int64_t>(INT32_MAX) + 1) n = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (negative) n = -n;
    if (n > INT32_MAX) n = INT32_MAX;
    return static_cast<int32_t>(n);
}

// The decimal number at the start of s (digits, a point, an exponent) as a
// float; 0 when there is none. Independent of the process locale.
float leading_float(const char *s) {
    if (!s) return 0.0f;
    while (is_space(*s)) s++;
    // The sign is taken off here and put back at the end, because std::from_chars accepts neither
    // a leading plus nor white space.
    bool negative = *s == '-';
    if (*s == '-' || *s == '+') s++;
    const char *start = s;
    while (is_digit(*s)) s++;
    bool digits = s != start;
    if (*s == '.') {
        const char *frac = ++s;
        while (is_digit(*s)) s++;
        // Digits on one side of the point are enough: "5." and ".5" are numbers, while "." alone
        // gives 0. Words such as "inf" and "nan" also stop here, as they have no digits.
        digits = digits || s != frac;
    }
    if (!digits) return 0.0f;
    if (*s == 'e' || *s == 'E') {
        const char *e = s + 1;
        if (*e == '+' || *e == '-') e++;
        // The exponent counts only if a digit follows: "1.5e3x" gives 1500, while "2e" is read as
        // 2 and the rest ignored.
        if (is_digit(*e)) {
            while (is_digit(*e)) e++;
            s = e;
        }
    }
    float f = 0.0f;
    // std::from_chars leaves f untouched when the number is out of range for a float, so "1e99"
    // gives 0.
    std::from_chars(start, s, f, std::chars_format::general);
    return negative ? -f : f;
}

// Truncates toward zero, clamped to the 32-bit range (NaN gives 0).
int32_t float_to_int(float f) {
    if (std::isnan(f)) return 0;
    // Both limits are powers of two that a float holds exactly, whereas INT32_MAX would round up
    // to 2147483648. They keep the cast below in range, as converting a larger float is undefined.
    if (f >= 2147483648.0f) return INT32_MAX;
    if (f <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(f);
}

// The comparisons test this first, since value_as_float ends the process on any other value.
bool is_plain(const val *v) {
    return v && !value_is_cell(v) &&
           (v->type == VT_INT || v->type == VT_FLOAT || v->type == VT_STRING);
}

}  // namespace

int32_t value_as_int(const val *v) {
    // The cell test has to come before the type is read, because a cell has no type field.
    if (!v || value_is_cell(v)) lumi_fatal();
    switch (v->type) {
        case VT_INT:
            return v->v.i;
        case VT_FLOAT:
            return float_to_int(v->v.f);
        case VT_STRING:
            return leading_int(v->v.s);
        default:
            lumi_fatal();
    }
}

float value_as_float(const val *v) {
    if (!v || value_is_cell(v)) lumi_fatal();
    switch (v->type) {
        case VT_INT:
            return static_cast<float>(v->v.i);
        case VT_FLOAT:
            return v->v.f;
        case VT_STRING:
            return leading_float(v->v.s);
        default:
            lumi_fatal();
    }
}

const char *value_as_string(const val *v) {
    if (!v || value_is_cell(v) || v->type != VT_STRING) lumi_fatal();
    // Null for a string value that was made from a null text.
    return v->v.s;
}

// ---- typed accessors ------------------------------------------------------------------
static void *typed_payload(const val *v, int code) {
    if (!v || value_is_cell(v) || v->type != code) {
        // The number printed is the type code found, or -1 for null or a list cell, which have
        // none.
        print_message("VAL: tried to access %s in %d type val\n", value_type_name(code),
                      v && !value_is_cell(v) ? v->type : -1);
        lumi_fatal();
    }
    return v->v.p;
}

item *value_item(const val *v) { return static_cast<item *>(typed_payload(v, VT_ITEM)); }
relation *value_relation(const val *v) {
    return static_cast<relation *>(typed_payload(v, VT_RELATION));
}
void *value_diphonedb(const val *v) { return typed_payload(v, VT_DIPHONEDB); }
void *value_userdata(const val *v) { return typed_payload(v, VT_USERDATA); }
void *value_zdur_cart(const val *v) { return typed_payload(v, VT_ZDUR_CART); }
void *value_cart(const val *v) { return typed_payload(v, VT_CART); }
void *value_dur_stats(const val *v) { return typed_payload(v, VT_DUR_STATS); }
void *value_join_cost_func(const val *v) { return typed_payload(v, VT_JOIN_COST_FUNC); }
void *value_phoneset(const val *v) { return typed_payload(v, VT_PHONESET); }
ffunc value_ffunc(const val *v) { return reinterpret_cast<ffunc>(typed_payload(v, VT_FFUNC)); }

// ---- comparison -----------------------------------------------------------------------
int value_equal(const val *a, const val *b) {
    while (true) {
        // Also ends the walk when both lists run out together, as both pointers are then null, and
        // cuts it short at a shared tail.
        if (a == b) return 1;
        if (!a || !b) return 0;
        bool ca = value_is_cell(a), cb = value_is_cell(b);
        if (ca != cb) return 0;
        if (!ca) break;
        const val_cons *x = reinterpret_cast<const val_cons *>(a);
        const val_cons *y = reinterpret_cast<const val_cons *>(b);
        // Heads are compared by recursion and tails by the loop, so only nested lists deepen the
        // stack.
        if (!value_equal(static_cast<const val *>(x->head), static_cast<const val *>(y->head)))
            return 0;
        a = reinterpret_cast<const val *>(x->tail);
        b = reinterpret_cast<const val *>(y->tail);
    }
    // Equal types are compared without conversion, so the integers 16777216 and 16777217 differ
    // here, though both become the same float.
    if (a->type == b->type) {
        switch (a->type) {
            case VT_INT:
                return a->v.i == b->v.i;
            case VT_FLOAT:
                return a->v.f == b->v.f;
            case VT_STRING:
                if (!a->v.s || !b->v.s) return a->v.s == b->v.s;
                return std::strcmp(a->v.s, b->v.s) == 0;
            default:
                return a->v.p == b->v.p;
        }
    }
    // Mixed numbers and texts meet as floats: the integer 3 equals the text "3.0", and a text with
    // no number at its start equals 0.
    if (is_plain(a) && is_plain(b)) return value_as_float(a) == value_as_float(b);
    return 0;
}

// Texts are ordered by their leading number, not by their letters: "9" is less than "10", while
// "a" and "b" both read as 0 and neither is less.
int value_less(const val *a, const val *b) {
    if (!is_plain(a) || !is_plain(b)) LUMI_FATAL("value_less of a value that is not a number or text");
    return value_as_float(a) < value_as_float(b);
}

int value_greater(const val *a, const val *b) {
    if (!is_plain(a) || !is_plain(b)) LUMI_FATAL("value_greater of a value that is not a number or text");
    return value_as_float(a) > value_as_float(b);
}

// ---- lists --------------------------------------------------------------------------------
static val_cons *as_cell(const val *v) {
    // Null is not a cell either, so it ends the process here; loops over a list must test for the
    // end before they call this.
    if (!value_is_cell(v)) LUMI_FATAL("a list operation on a value that is not a list cell");
    return reinterpret_cast<val_cons *>(const_cast<val *>(v));
}

val *list_cons(val *head, val *tail) {
    val_cons *cell = static_cast<val_cons *>(mem_alloc(1, sizeof(val_cons)));
    // A new value goes from count 0 to 1 here, so releasing the cell later deletes it unless
    // somebody else holds it too.
    cell->head = value_hold(head);
    cell->tail = reinterpret_cast<val_cons *>(value_hold(tail));
    return reinterpret_cast<val *>(cell);
}

val *list_head(const val *cell) { return static_cast<val *>(as_cell(cell)->head); }
val *list_tail(const val *cell) { return reinterpret_cast<val *>(as_cell(cell)->tail); }

// A member's content loses one hold when it is replaced, but is not deleted.
static void unhold(val *old) {
    // A count of 0 is left alone because one step down is -1, which would turn the value into a
    // constant that is never deleted.
    if (old && !value_is_cell(old) && old->hold != 0 && old->hold != -1) old->hold--;
}

val *list_set_head(val *cell, val *v) {
    val_cons *c = as_cell(cell);
    // Dropping the old hold first is harmless when v is already the head: its count goes from 1 to
    // 0 and back to 1, as nothing is deleted in between.
    unhold(static_cast<val *>(c->head));
    c->head = value_hold(v);
    return cell;
}

val *list_set_tail(val *cell, val *v) {
    val_cons *c = as_cell(cell);
    // An old tail that is a cell is not changed by this, so its chain passes to the caller, who
    // must keep or release it.
    unhold(reinterpret_cast<val *>(c->tail));
    c->tail = reinterpret_cast<val_cons *>(value_hold(v));
    return cell;
}

int list_length(const val *list) {
    int n = 0;
    for (const val *l = list; l; l = reinterpret_cast<const val *>(as_cell(l)->tail)) n++;
    return n;
}

int list_member(const val *list, const val *v) {
    // A null v is found if some head is null, since value_equal takes two nulls as equal.
    for (const val *l = list; l; l = reinterpret_cast<const val *>(as_cell(l)->tail))
        if (value_equal(static_cast<const val *>(as_cell(l)->head), v)) return 1;
    return 0;
}

val *list_reverse(val *list) {
    val_cons *done = nullptr;
    val *l = list;
    while (l) {
        val_cons *c = as_cell(l);
        // The rest of the list is saved before the tail is overwritten. For (1 2 3), done becomes
        // (1), then (2 1), then (3 2 1). The pointer passed in is then the last cell, so callers
        // must go on with the result.
        l = reinterpret_cast<val *>(c->tail);
        c->tail = done;
        done = c;
    }
    return reinterpret_cast<val *>(done);
}

val *list_append(val *a, val *b) {
    if (!a) return b;
    val_cons *last = as_cell(a);
    while (last->tail) last = as_cell(reinterpret_cast<val *>(last->tail));
    // The two chains must be separate: if b were a itself, the last cell would point back to the
    // first and later walks would not end.
    last->tail = reinterpret_cast<val_cons *>(b);
    return a;
}

val *list_concat(val *first, ...) {
    va_list ap;
    va_start(ap, first);
    val *result = nullptr;
    // The end mark is not null because null stands for an empty list and is skipped. Leaving
    // LIST_END out makes va_arg read past the arguments. Each append walks the result from its
    // start again, so joining many lists costs more than their total length.
    for (val *l = first; l != LIST_END; l = va_arg(ap, val *)) result = list_append(result, l);
    va_end(ap);
    return result;
}

}  // namespace lumi
