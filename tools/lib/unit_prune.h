// Keeping fewer units of a frequent diphone: the few that best stand in for
// all of them.
#pragma once

#include <cstddef>
#include <vector>

#include "host/targets.h"
#include "host/voice_layout.h"

namespace lumi_tools {

// One unit of a diphone as the selection sees it: its phone records and the
// join features at its two edges (`dims` floats each).
struct PruneCandidate {
    const lumi_host::UnitTargets *targets = nullptr;
    const float *left_edge = nullptr;
    const float *right_edge = nullptr;
};

// How much is lost when unit `keep` is spoken where unit `other` would have
// fitted: the target cost of `keep` against `other`'s records as targets,
// plus a quarter of the join costs between their left edges and between
// their right edges (each with the cost object of the phone the edge lies
// in, as the search picks it): a unit that fits a target and joins well to a
// neighbour is replaced by one this far from it at about this much more.
// 0 for a unit against itself.
int64_t replacement_cost(const PruneCandidate &keep, const PruneCandidate &other,
                         const lumi_host::PhoneTable &phones, int dims);

// The units of one diphone to keep, at most `max_units` of them, as indices
// into `units` in ascending order. max_units 0, or no more units than that,
// keeps every unit. Otherwise the units are chosen one at a time, each the
// one that lowers most the sum, over all the diphone's units, of the least
// replacement cost by a kept unit, each unit's share capped at what having
// no stand-in at all counts (ties go to the earlier unit). So the kept units
// cover the contexts and edge shapes the recordings hold, the larger groups
// of alike units first: a group without a good stand-in comes before a lone
// unit unlike all others (an odd context or a flawed edge), and that before
// finer choices inside groups already served.
std::vector<size_t> select_units(const std::vector<PruneCandidate> &units, size_t max_units,
                                 const lumi_host::PhoneTable &phones, int dims);

}  // namespace lumi_tools
