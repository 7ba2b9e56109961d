// The diphone candidate graph for a target phone sequence and the target
// cost that the host engine calls during its search.
#pragma once

#include <cstdint>
#include <cstring>

#include "lumi/core.h"
#include "lumi/unitsel.h"

namespace lumi {

// Exact comparison with a literal; a null string equals nothing. Byte by
// byte, inline: the literals are a few bytes and most names differ at once.
inline bool str_is(const char *s, const char *literal) {
    if (s == nullptr) return false;
    while (*literal != '\0' && *s == *literal) ++s, ++literal;
    return *s == *literal;
}

// Builds the candidate graph of count contiguous target records: one node per
// adjacent pair whose diphone is in the voice database. Never returns null.
// Stored in the voice feature "diphone_graph_func" as a userdata value.
diphone_graph *diphone_graph_func(voice *v, const phone_target *targets, int32_t count);

// Appends one zeroed node to the graph and returns it; null for a null graph.
graph_node *graph_add_node(diphone_graph *graph);

// The concatenation-cost object for a join inside the phone of record r,
// picked from the five objects in the order trill, vowel, voiced, glide,
// unvoiced.
void *choose_join_cost(const phone_target *r, void *const objects[5]);

// How well a recorded unit's phone record u fits the target record t: a
// non-negative cost, 0 for a perfect fit. It is the weighted mismatch sum
// below, scaled by 0.4 in single precision and truncated.
int32_t phone_match_cost(const phone_target *u, const phone_target *t);
// The unscaled weighted mismatch sum of phone_match_cost.
uint32_t phone_match_sum(const phone_target *u, const phone_target *t);
// The same sum term by term, one field after the other, as the terms are
// written; phone_match_sum gives the same value with the byte terms taken
// sixteen at a time where the processor can (the tests hold the two equal).
uint32_t phone_match_sum_plain(const phone_target *u, const phone_target *t);

// Cost of the recorded unit (unit_left, unit_right) for the node's target
// pair (target_left, target_right); lower is better. Allocates nothing.
int32_t target_cost(const phone_target *unit_left, const phone_target *unit_right,
                    const phone_target *target_left, const phone_target *target_right);

}  // namespace lumi
