// Viterbi search over the candidate units of a diphone graph.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace lumi_host {

struct Candidate {
    uint32_t unit;         // unit number in the database
    int32_t target_cost;   // from the graph's target cost function
};

// One column of the search: the candidates of one graph node. `joined` is
// false when the node does not continue the previous node (a diphone was
// missing between them), so no join cost links the two columns.
struct SearchColumn {
    std::vector<Candidate> candidates;
    bool joined = true;
};

// Cost of joining unit `left` (column c - 1) to unit `right` (column c).
using JoinCostFn = std::function<int32_t(size_t column, uint32_t left, uint32_t right)>;

struct SearchResult {
    std::vector<uint32_t> units;  // one chosen unit per column
    int64_t total_cost = 0;       // target plus join costs of the path
    int64_t join_cost = 0;        // join costs alone
    size_t joins = 0;             // joins scored (columns joined to their predecessor)
};

// Keeps the `beam` candidates of lowest target cost in every column (all of
// them when beam <= 0), then finds the path of least total cost. Ties go to
// the earlier candidate, so the result is deterministic. Columns without
// candidates are not allowed.
SearchResult viterbi_search(std::vector<SearchColumn> columns, int beam, const JoinCostFn &join_cost);

}  // namespace lumi_host
