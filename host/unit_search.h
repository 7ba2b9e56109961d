// Viterbi search over the candidate units of a diphone graph.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace lumi_host {

struct Candidate {
    uint32_t unit;        // unit number in the database
    int32_t target_cost;  // from the graph's target cost function
};

// One column of the search: the candidates of one graph node. `joined` is
// false when the node does not continue the previous node (a diphone was
// missing between them), so no join cost links the two columns.
struct SearchColumn {
    std::vector<Candidate> candidates;
    bool joined = true;
};

struct SearchResult {
    std::vector<uint32_t> units;  // one chosen unit per column
    int64_t total_cost = 0;       // target plus join costs of the path
    int64_t join_cost = 0;        // join costs alone
    size_t joins = 0;             // joins scored (columns joined to their predecessor)
};

// The joins of one column's candidates to one candidate of the next, scored
// a block at a time: a pair function is enough (PairJoins), a host with its
// own layout of join features may score a block at once. JoinBlock has
//   int32_t pair(size_t c, uint32_t left, uint32_t right);
//   void prepare(size_t c, const uint32_t *left, size_t n);  // column c - 1's units, in the order tried
//   void block(size_t c, size_t from, size_t count, uint32_t right, int32_t *out);
// where block() gives pair(c, left[from + i], right) for i < count
// (count <= kJoinBlock).
constexpr size_t kJoinBlock = 4;

template <typename JoinCost>
class PairJoins {
public:
    explicit PairJoins(const JoinCost &join) : join_(join) {}
    int32_t pair(size_t c, uint32_t left, uint32_t right) const { return join_(c, left, right); }
    void prepare(size_t, const uint32_t *left, size_t) { left_ = left; }
    void block(size_t c, size_t from, size_t count, uint32_t right, int32_t *out) const {
        for (size_t i = 0; i < count; ++i) out[i] = join_(c, left_[from + i], right);
    }

private:
    const JoinCost &join_;
    const uint32_t *left_ = nullptr;
};

// Keeps the `beam` candidates of lowest target cost in every column (all of
// them when beam <= 0), then finds the path of least total cost. Ties go to
// the earlier candidate, so the result is deterministic. Columns without
// candidates are not allowed. The joins are scored through a JoinBlock
// (above), so it is a template parameter rather than a std::function. Join
// costs are never negative, so for each candidate the previous column is
// tried from its cheapest path up and the rest is passed over once no join
// can bring a path below the best found: the result is that of trying every
// pair. (Joins are scored a block at a time; a block may score a few pairs
// past that point, which changes nothing.)
template <typename JoinBlock>
SearchResult viterbi_search_blocks(std::vector<SearchColumn> columns, int beam, JoinBlock &joins) {
    SearchResult result;
    if (columns.empty()) return result;

    for (SearchColumn &col : columns) {
        if (beam > 0 && col.candidates.size() > static_cast<size_t>(beam)) {
            std::stable_sort(col.candidates.begin(), col.candidates.end(),
                             [](const Candidate &a, const Candidate &b) {
                                 return a.target_cost < b.target_cost;
                             });
            col.candidates.resize(static_cast<size_t>(beam));
        }
    }

    // best[c][k]: least cost of a path ending in candidate k of column c;
    // back[c][k]: the candidate of column c - 1 on that path.
    std::vector<std::vector<int64_t>> best(columns.size());
    std::vector<std::vector<int32_t>> back(columns.size());
    best[0].resize(columns[0].candidates.size());
    back[0].assign(columns[0].candidates.size(), -1);
    for (size_t k = 0; k < columns[0].candidates.size(); ++k)
        best[0][k] = columns[0].candidates[k].target_cost;

    std::vector<int32_t> order;
    std::vector<uint32_t> ordered_units;
    int32_t scored[kJoinBlock];
    for (size_t c = 1; c < columns.size(); ++c) {
        const auto &prev = columns[c - 1].candidates;
        const auto &cur = columns[c].candidates;
        best[c].resize(cur.size());
        back[c].resize(cur.size());
        const std::vector<int64_t> &before = best[c - 1];
        // The previous candidates from the cheapest path up (ties: earlier
        // first); without a join, every candidate continues the first.
        order.resize(prev.size());
        for (size_t j = 0; j < prev.size(); ++j) order[j] = static_cast<int32_t>(j);
        std::sort(order.begin(), order.end(), [&before](int32_t a, int32_t b) {
            return before[a] != before[b] ? before[a] < before[b] : a < b;
        });
        const int32_t best_prev = order[0];
        const bool joined = columns[c].joined;
        if (joined) {
            ordered_units.resize(order.size());
            for (size_t i = 0; i < order.size(); ++i) ordered_units[i] = prev[order[i]].unit;
            joins.prepare(c, ordered_units.data(), ordered_units.size());
        }
        for (size_t k = 0; k < cur.size(); ++k) {
            int64_t cost = std::numeric_limits<int64_t>::max();
            int32_t arg = best_prev;
            if (!joined) {
                cost = before[best_prev];
            } else {
                for (size_t from = 0; from < order.size(); from += kJoinBlock) {
                    // Every later path costs at least this before its join.
                    if (before[order[from]] > cost) break;
                    const size_t count = std::min(kJoinBlock, order.size() - from);
                    joins.block(c, from, count, cur[k].unit, scored);
                    bool done = false;
                    for (size_t i = 0; i < count; ++i) {
                        const int32_t j = order[from + i];
                        if (before[j] > cost) {
                            done = true;
                            break;
                        }
                        const int64_t total = before[j] + scored[i];
                        if (total < cost || (total == cost && j < arg)) {
                            cost = total;
                            arg = j;
                        }
                    }
                    if (done) break;
                }
            }
            best[c][k] = cost + cur[k].target_cost;
            back[c][k] = arg;
        }
    }

    const size_t last = columns.size() - 1;
    int32_t k = 0;
    for (size_t j = 1; j < best[last].size(); ++j)
        if (best[last][j] < best[last][k]) k = static_cast<int32_t>(j);
    result.total_cost = best[last][k];
    result.units.resize(columns.size());
    for (size_t c = last + 1; c-- > 0;) {
        result.units[c] = columns[c].candidates[k].unit;
        if (c > 0) {
            int32_t j = back[c][k];
            if (columns[c].joined) {
                result.join_cost +=
                    joins.pair(c, columns[c - 1].candidates[j].unit, columns[c].candidates[k].unit);
                ++result.joins;
            }
            k = j;
        }
    }
    return result;
}

// The same with join_cost(c, left, right) giving the cost of joining unit
// `left` (column c - 1) to unit `right` (column c).
template <typename JoinCost>
SearchResult viterbi_search(std::vector<SearchColumn> columns, int beam,
                            const JoinCost &join_cost) {
    PairJoins<JoinCost> joins(join_cost);
    return viterbi_search_blocks(std::move(columns), beam, joins);
}

}  // namespace lumi_host
