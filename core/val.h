// Values, lists, feature sets, the shared allocator, messages and string
// helpers of the plug-in core. The records themselves are in the public
// header; these are the operations on them.
#pragma once

#include <cstdint>

#include "lumi/core.h"

// ---- allocator and messages ---------------------------------------------
// Zero-filled count x size blocks; a count of 0 is taken as 1. A negative
// count, a product over 32 bits or a failed allocation ends the process (-1).
void *mem_alloc(int64_t count, int64_t size);
void *mem_realloc(void *block, int64_t count, int64_t size);
void mem_free(void *block);

// The same on a private heap; a null heap is the process heap.
lumi_heap *heap_create();
void heap_destroy(lumi_heap *heap);
void *heap_alloc(lumi_heap *heap, int64_t count, int64_t size);
void heap_free(lumi_heap *heap, void *block);

void print_message(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Ends the process with exit code -1 (255), printing nothing. Kept for the
// paths that have printed their own message ("VAL: ...", "regexp failure: ").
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
val *make_int_value(int32_t i);
val *make_float_value(float f);
val *make_string_value(const char *text);
val *adopt_string_value(char *text);
val *make_typed_value(int type_code, void *p);

val *value_hold(val *v);
void value_release(val *v);

bool value_is_cell(const val *v);  // first 16-bit word even

int32_t value_as_int(const val *v);
float value_as_float(const val *v);
const char *value_as_string(const val *v);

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

int value_equal(const val *a, const val *b);
int value_less(const val *a, const val *b);
int value_greater(const val *a, const val *b);

// ---- lists (cells travel as val pointers; null is the empty list) --------
val *list_cons(val *head, val *tail);
val *list_head(const val *cell);
val *list_tail(const val *cell);
val *list_set_head(val *cell, val *v);
val *list_set_tail(val *cell, val *v);
int list_length(const val *list);
int list_member(const val *list, const val *v);
val *list_reverse(val *list);
val *list_append(val *a, val *b);
// Any number of lists, ended by LIST_END; null lists are skipped.
#define LIST_END (reinterpret_cast<val *>(~static_cast<uintptr_t>(0)))
val *list_concat(val *first, ...);

// ---- feature sets ---------------------------------------------------------
features *featureset_new();
features *featureset_new_on_heap(lumi_heap *heap);
void featureset_delete(features *set);
void featureset_set(features *set, const char *name, val *v);
void featureset_set_int(features *set, const char *name, int32_t i);
void featureset_set_float(features *set, const char *name, float f);
void featureset_set_string(features *set, const char *name, const char *text);
void featureset_set_ffunc(features *set, const char *name, ffunc f);
val *featureset_get(const features *set, const char *name);
val *featureset_get_default(const features *set, const char *name, val *def);
int featureset_has(const features *set, const char *name);
int32_t featureset_int(const features *set, const char *name);
float featureset_float(const features *set, const char *name);
const char *featureset_string(const features *set, const char *name);
int32_t featureset_int_default(const features *set, const char *name, int32_t def);
float featureset_float_default(const features *set, const char *name, float def);
const char *featureset_string_default(const features *set, const char *name, const char *def);
val *featureset_remove(features *set, const char *name);
int featureset_drop(features *set, const char *name);
int featureset_count(const features *set);

// ---- strings ----------------------------------------------------------------
char *string_copy(const char *s);
char *string_slice(const char *s, int64_t start, int64_t n);
int string_has_prefix(const char *s, const char *prefix);
int string_in_list(const char *s, const char *const *array);
val *split_string(const char *s, const char *delimiters);
