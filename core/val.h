// Values, lists, feature sets, the shared allocator, messages and string
// helpers of the plug-in core. The records themselves are in the public
// header; these are the operations on them.
#pragma once

#include <cstdint>

#include "lumi/core.h"

namespace lumi {

// ---- allocator and messages ---------------------------------------------
// Zero-filled count x size blocks; a count of 0 is taken as 1. A negative
// count, a product over 32 bits or a failed allocation ends the process (-1).
void *mem_alloc(int64_t count, int64_t size);
// The same without clearing the count x size bytes, for a buffer its caller
// fills whole before anything reads it (the rest of the block is cleared, as
// mem_realloc expects).
void *mem_alloc_unset(int64_t count, int64_t size);
void *mem_realloc(void *block, int64_t count, int64_t size);
void mem_free(void *block);

// The same on a private heap; a null heap is the process heap.
lumi_heap *heap_create();
void heap_destroy(lumi_heap *heap);
void *heap_alloc(lumi_heap *heap, int64_t count, int64_t size);
void heap_free(lumi_heap *heap, void *block);

void print_message(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Ends the process with exit code -1 (255), printing nothing: for the value
// readers, which end the process silently, and for paths that have printed
// their own message ("VAL: ...", "regexp failure: ").
[[noreturn]] void lumi_fatal();
// Prints "voice_is_lumi: fatal: WHY (FILE:LINE)" on standard error (WHY is a
// printf format and its arguments), then ends the process as lumi_fatal does.
// Every other process-ending check uses LUMI_FATAL, so a host that sees the
// process end can tell where and why.
[[noreturn]] void lumi_fatal_at(const char *file, int line, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
#define LUMI_FATAL(...) lumi_fatal_at(__FILE_NAME__, __LINE__, __VA_ARGS__)

// ---- value type table ---------------------------------------------------
const char *value_type_name(int type_code);  // "" for unnamed or unknown codes

// ---- values ---------------------------------------------------------------
// Hold counts: a new value has count 0 and belongs to whoever received it,
// who stores it (a set or list cell adds a hold) or releases it. Count -1
// marks a constant that is never deleted.

// New values, count 0. make_string_value copies the text (null gives a
// string value with a null text); adopt_string_value takes a text from
// mem_alloc and frees it with the value. make_typed_value wraps a payload of
// an odd type code (1 to 32767, else the process ends); the payload's row in
// the type table says whether the value deletes it.
val *make_int_value(int32_t i);
val *make_float_value(float f);
val *make_string_value(const char *text);
val *adopt_string_value(char *text);
val *make_typed_value(int type_code, void *p);

// Adds a hold (not to constants or list cells); returns v.
val *value_hold(val *v);
// Drops a hold and deletes at 0; a count-0 value is deleted at once, a
// constant stays, a list cell releases its head and tail and is freed. Null
// does nothing.
void value_release(val *v);

bool value_is_cell(const val *v);  // first 16-bit word even

// A constant value (count -1, stored const) handed out through the val *
// interfaces. Holding and releasing never write a count of -1, so nothing
// writes to it; a caller that did would fault on read-only memory instead of
// corrupting a value another voice shares.
inline val *shared_constant(const val &c) { return const_cast<val *>(&c); }

// Readers: numbers and texts convert (a float truncates toward zero; a text
// gives the number at its start, 0 when none); value_as_string reads string
// values only. Null, a list cell or another type ends the process silently.
// The returned text belongs to the value.
int32_t value_as_int(const val *v);
float value_as_float(const val *v);
const char *value_as_string(const val *v);

// Typed accessors: the payload of a value of that type, else "VAL: tried to
// access ... type val" and the end of the process. Nothing is held.
item *value_item(const val *v);
relation *value_relation(const val *v);
void *value_diphonedb(const val *v);
void *value_userdata(const val *v);
void *value_zdur_cart(const val *v);
void *value_cart(const val *v);
void *value_dur_stats(const val *v);
void *value_join_cost_func(const val *v);
void *value_phoneset(const val *v);
ffunc value_ffunc(const val *v);

// value_equal: 1 for the same pointer, structural for list cells, by value
// for numbers and texts (across the three types as floats), else by payload.
// value_less and value_greater compare as floats; an operand that is not a
// number or text ends the process.
int value_equal(const val *a, const val *b);
int value_less(const val *a, const val *b);
int value_greater(const val *a, const val *b);

// ---- lists (cells travel as val pointers; null is the empty list) --------
// A new cell that holds head and tail (values only; cells are not counted).
// The list is released as a whole with value_release of its first cell.
val *list_cons(val *head, val *tail);
// The members of a cell, not held; a value or null instead of a cell ends
// the process.
val *list_head(const val *cell);
val *list_tail(const val *cell);
// Replace a member: the new one gains a hold; the old one loses one but is
// never deleted here (the caller releases it when done). Returns the cell.
val *list_set_head(val *cell, val *v);
val *list_set_tail(val *cell, val *v);
// Length and membership (value_equal); a value where a cell or the end is
// expected ends the process.
int list_length(const val *list);
int list_member(const val *list, const val *v);
// In place; returns the new first cell. Holds do not change.
val *list_reverse(val *list);
// Links b after the last cell of a and returns a (b when a is null); no hold
// changes: the result owns both chains.
val *list_append(val *a, val *b);
// Any number of lists, ended by LIST_END; null lists are skipped; the same
// ownership as list_append.
#define LIST_END (reinterpret_cast<val *>(~static_cast<uintptr_t>(0)))
val *list_concat(val *first, ...);

// ---- feature sets ---------------------------------------------------------
// Names are not copied: a name must outlive its entry (string literals in
// practice). Names compare byte by byte.
features *featureset_new();
features *featureset_new_on_heap(lumi_heap *heap);
// Releases every value, frees entries and set. Null does nothing.
void featureset_delete(features *set);
// Stores v under name, holding it, and releases the value it replaces
// (v is held first, so storing the stored value is safe); a new name goes in
// front. A null v changes nothing; a null set releases v (a new value is
// freed). The _int/_float/_string/_ffunc forms make the value (texts are
// copied) and set it.
void featureset_set(features *set, const char *name, val *v);
void featureset_set_int(features *set, const char *name, int32_t i);
void featureset_set_float(features *set, const char *name, float f);
void featureset_set_string(features *set, const char *name, const char *text);
void featureset_set_ffunc(features *set, const char *name, ffunc f);
// The stored value, not held (valid while the entry is), or null / def.
val *featureset_get(const features *set, const char *name);
val *featureset_get_default(const features *set, const char *name, val *def);
int featureset_has(const features *set, const char *name);
// The value read with value_as_*; an absent name ends the process with a
// message naming it, a value of the wrong type silently.
int32_t featureset_int(const features *set, const char *name);
float featureset_float(const features *set, const char *name);
const char *featureset_string(const features *set, const char *name);
// The same, def when the set is null or the name absent.
int32_t featureset_int_default(const features *set, const char *name, int32_t def);
float featureset_float_default(const features *set, const char *name, float def);
const char *featureset_string_default(const features *set, const char *name, const char *def);
// Unlinks the entry and hands its hold to the caller (null when absent).
val *featureset_remove(features *set, const char *name);
// Unlinks and releases; 1 when the name was there.
int featureset_drop(features *set, const char *name);
int featureset_count(const features *set);  // 0 for null

// ---- strings ----------------------------------------------------------------
// New texts from mem_alloc (the caller frees them); null in gives null out.
// split_string gives a new list of string values (the non-empty runs of bytes
// not in delimiters), released by the caller.
char *string_copy(const char *s);
char *string_slice(const char *s, int64_t start, int64_t n);
int string_has_prefix(const char *s, const char *prefix);
int string_in_list(const char *s, const char *const *array);
val *split_string(const char *s, const char *delimiters);

}  // namespace lumi
