// Regression trees: the compact duration tree with its per-phone statistics,
// and the general tree with the per-phone duration statistics it predicts
// against. Trees are read-only tables; walkers never change or free them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lumi/core.h"

namespace lumi {

// ---- compact duration tree ---------------------------------------------------
// Three arrays in this order:
//   stats:   6-byte records: name slot, 0, mean ms (int16 LE), spread ms per
//            1000 leaf units (int16 LE); ended by a record whose first byte is
//            255.
//   strings: 64-byte slots, each a zero-terminated string.
//   nodes:   4-byte nodes in preorder: question slot (255 in a leaf), operand
//            slot, then the "no" child index (uint16 LE) or the leaf value
//            (int16 LE, standard deviations x 1000). The "yes" child of node i
//            is node i + 1.
// A question string is an operator ('<', '>' or anything else for equality)
// followed by a feature path.
struct zdur_cart {
    const uint8_t *stats;
    const char (*strings)[64];
    const uint8_t *nodes;
};

constexpr int kZdurStatBytes = 6;
constexpr int kZdurNodeBytes = 4;
constexpr int kZdurSlotBytes = 64;
constexpr uint8_t kZdurEnd = 255;  // stats terminator, leaf marker

// The leaf value (standard deviations x 1000) that the tree gives the item.
int16_t zdur_cart_walk(const zdur_cart *tree, const item *it);
// The item's duration in whole milliseconds: the phone's mean plus its spread
// times the leaf value / 1000, rounded to the nearest, halves away from zero.
// A phone without a statistics record uses the first record.
int32_t zdur_cart_predict(const zdur_cart *tree, const item *it);
// spread x z / 1000 rounded to the nearest integer, halves away from zero
// (32-bit arithmetic, the division truncating toward zero).
inline int32_t zdur_scaled_offset(int32_t spread, int32_t z) {
    return (spread * z + (z > 0 ? 500 : -500)) / 1000;
}

// The tree's questions made ready for the items of one utterance: each
// question's path is split and its operand read when first asked, and the
// feature function that answers it looked up once (core/featpath.h,
// prepared_path); a question asked again in the same walk is answered from
// the first asking. Gives what zdur_cart_walk and zdur_cart_predict give.
struct zdur_prepared;
zdur_prepared *zdur_prepared_new(const zdur_cart *tree);
// The same, for walking the segments of one utterance in a row while only
// their "end" features change between the walks (as duration_func does): an
// answer is also kept across walks, keyed by the item the question's steps
// lead to and its feature name, unless the name is "end" or
// "segment_duration". Answers are kept only when every feature function of
// the utterance is the voice's own under its own name (unitsel/ffuncs.h),
// whose answers read nothing else that changes; otherwise this is
// zdur_prepared_new.
zdur_prepared *zdur_prepared_new_for_segments(const zdur_cart *tree, const utterance *utt);
void zdur_prepared_delete(zdur_prepared *p);
int16_t zdur_cart_walk_prepared(zdur_prepared *p, const item *it);
int32_t zdur_cart_predict_prepared(zdur_prepared *p, const item *it);

// Checks a tree taken from a file of known array sizes (in bytes): every
// walk ends in a leaf inside the node array, every slot number names a
// string slot, every string is terminated inside its slot, and the
// statistics end inside their array. A tree that fails would make the walker
// read outside the arrays.
bool zdur_cart_check(const zdur_cart *tree, size_t stats_bytes, size_t strings_bytes,
                     size_t nodes_bytes);

// The voice's built-in tree (unitsel/data/) and the byte sizes of its arrays.
const zdur_cart *builtin_zdur_cart();
struct zdur_cart_sizes {
    size_t stats, strings, nodes;
};
zdur_cart_sizes builtin_zdur_cart_sizes();

// A new value of type zdur_cart around the tree; the tree stays the caller's.
val *zdur_cart_value(const zdur_cart *tree);
// The tree in a zdur_cart value; a missing value or another type is fatal.
const zdur_cart *zdur_cart_of(const val *v);

// ---- general regression tree -------------------------------------------------
enum cart_operator : uint8_t {
    CART_EQUAL = 0,    // value equality
    CART_MEMBER = 1,   // the operand is a list holding the value
    CART_LESS = 2,     // as numbers
    CART_GREATER = 3,  // as numbers
    CART_MATCHES = 4,  // string matches the general-tree pattern of the operand's index
    CART_LEAF = 255,
};

// 16 bytes: feature name index, operator, "no" child, 4 reserved bytes, and
// the operand of a question or the result of a leaf.
struct cart_node {
    uint8_t feature;
    uint8_t op;
    uint16_t no_child;
    uint8_t reserved[4];
    val *value;
};
static_assert(sizeof(cart_node) == 16, "cart nodes are 16 bytes");

struct cart {
    const cart_node *nodes;            // node 0 is the root
    const char *const *feature_names;  // indexed by cart_node::feature
};

// The leaf's value (owned by the tree). Each distinct feature name is
// evaluated at most once per prediction, through a temporary feature set on
// the utterance's heap. Unknown operators and non-numeric values in numeric
// questions end the process.
val *cart_predict(const item *it, const cart *tree);

// Per-phone duration statistics: a null-terminated array of entries.
struct dur_stat {
    const char *phone;
    float mean;    // seconds
    float stddev;  // seconds
};
// The phone's entry, or the first entry when the phone has none.
const dur_stat *dur_stats_find(const dur_stat *const *stats, const char *phone);

// Typed access to the general tree and statistics in voice features; a
// missing value or another type is fatal.
const cart *cart_of(const val *v);
const dur_stat *const *dur_stats_of(const val *v);

}  // namespace lumi
