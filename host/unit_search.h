// Viterbi search over the candidate units of a diphone graph.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>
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

// Keeps the `beam` candidates of lowest target cost in every column (all of
// them when beam <= 0), then finds the path of least total cost. Ties go to
// the earlier candidate, so the result is deterministic. Columns without
// candidates are not allowed. join_cost(c, left, right) is the cost of
// joining unit `left` (column c - 1) to unit `right` (column c); it is called
// for pairs of candidates of two joined columns, so it is a template
// parameter rather than a std::function. Join costs are never negative, so
// for each candidate the previous column is tried from its cheapest path up
// and the rest is passed over once no join can bring a path below the best
// found: the result is that of trying every pair.
//
// join_cost may also take a fourth argument, a limit: it then gives the cost
// when that is at most the limit and any value above the limit otherwise,
// and the search asks each join with the most it may cost and still matter.
// When it has a member touch(unit), the search calls it for the candidates
// of the next column while it works on one (a host can bring their join
// features into the cache meanwhile). With a member two(c, left1, left2,
// right, limit1, limit2, out), it scores two joins to the same unit at once,
// out[i] as join_cost(c, left_i, right, limit_i) would. With members
// left_block(c, units, n) and block_joins(c, from, right, out), the search
// hands over, once per joined column c, the previous column's units in the
// order it tries them (cheapest path first), then asks for the joins of four
// of them at once: out[l] the cost of joining units[from + l] to `right`,
// exactly (from is a multiple of four; lanes past n are not read); the
// search then asks for no other join but those of the chosen path.
template <typename JoinCost>
SearchResult viterbi_search(const std::vector<SearchColumn> &columns, int beam,
                            const JoinCost &join_cost) {
    constexpr bool kLimited =
        std::is_invocable_r_v<int32_t, const JoinCost &, size_t, uint32_t, uint32_t, int64_t>;
    constexpr bool kTwoAtOnce = requires(int32_t *out) {
        join_cost.two(size_t{}, uint32_t{}, uint32_t{}, uint32_t{}, int64_t{}, int64_t{}, out);
    };
    constexpr bool kBlocks = requires(int32_t *out, const uint32_t *units) {
        join_cost.left_block(size_t{}, units, size_t{});
        join_cost.block_joins(size_t{}, size_t{}, uint32_t{}, out);
    };
    auto join = [&join_cost](size_t c, uint32_t a, uint32_t b, int64_t limit) -> int32_t {
        if constexpr (kLimited)
            return join_cost(c, a, b, limit);
        else
            return join_cost(c, a, b);
    };
    SearchResult result;
    if (columns.empty()) return result;

    // The beam: the candidates in order of target cost, ties in their own
    // order (as a stable sort leaves them), cut after `beam`. Selecting the
    // first `beam` by (cost, place) and sorting those gives the same.
    // A column within the beam is searched where it is; a longer one as its
    // beam, kept apart (the columns themselves stay as they are).
    std::vector<std::pair<int32_t, uint32_t>> keys;  // target cost, place
    std::vector<std::vector<Candidate>> beams;
    beams.reserve(columns.size());
    std::vector<const std::vector<Candidate> *> candidates(columns.size());
    for (size_t c = 0; c < columns.size(); ++c) {
        const std::vector<Candidate> &all = columns[c].candidates;
        candidates[c] = &all;
        if (beam > 0 && all.size() > static_cast<size_t>(beam)) {
            keys.resize(all.size());
            for (size_t i = 0; i < keys.size(); ++i)
                keys[i] = {all[i].target_cost, static_cast<uint32_t>(i)};
            const auto cut = keys.begin() + beam;
            std::nth_element(keys.begin(), cut, keys.end());
            std::sort(keys.begin(), cut);
            std::vector<Candidate> &kept = beams.emplace_back();
            kept.reserve(static_cast<size_t>(beam));
            for (auto k = keys.begin(); k != cut; ++k) kept.push_back(all[k->second]);
            candidates[c] = &kept;
        }
    }

    // best[c][k]: least cost of a path ending in candidate k of column c;
    // back[c][k]: the candidate of column c - 1 on that path.
    std::vector<std::vector<int64_t>> best(columns.size());
    std::vector<std::vector<int32_t>> back(columns.size());
    best[0].resize(candidates[0]->size());
    back[0].assign(candidates[0]->size(), -1);
    for (size_t k = 0; k < candidates[0]->size(); ++k)
        best[0][k] = (*candidates[0])[k].target_cost;

    std::vector<std::pair<int64_t, int32_t>> by_path;  // path cost, place
    std::vector<int32_t> order;
    std::vector<int64_t> ordered_before;
    std::vector<uint32_t> ordered_unit;
    auto touch = [&](size_t c) {
        if constexpr (requires { join_cost.touch(uint32_t{}); })
            if (c < columns.size())
                for (const Candidate &k : *candidates[c]) join_cost.touch(k.unit);
    };
    touch(0);
    touch(1);
    for (size_t c = 1; c < columns.size(); ++c) {
        touch(c + 1);
        const auto &prev = *candidates[c - 1];
        const auto &cur = *candidates[c];
        best[c].resize(cur.size());
        back[c].resize(cur.size());
        const std::vector<int64_t> &before = best[c - 1];
        // The previous candidates from the cheapest path up (ties: earlier
        // first); without a join, every candidate continues the first.
        // Sorted as (path cost, place) pairs, which compare without going
        // back to the column: the same order, as no two pairs are equal.
        by_path.resize(prev.size());
        for (size_t j = 0; j < prev.size(); ++j) by_path[j] = {before[j], static_cast<int32_t>(j)};
        std::sort(by_path.begin(), by_path.end());
        // The previous column's places, path costs and units in that order, side by side.
        order.resize(prev.size());
        ordered_before.resize(prev.size());
        ordered_unit.resize(prev.size());
        for (size_t i = 0; i < by_path.size(); ++i) {
            order[i] = by_path[i].second;
            ordered_before[i] = by_path[i].first;
            ordered_unit[i] = prev[by_path[i].second].unit;
        }
        const int32_t best_prev = order[0];
        if constexpr (kBlocks)
            if (columns[c].joined) join_cost.left_block(c, ordered_unit.data(), ordered_unit.size());
        for (size_t k = 0; k < cur.size(); ++k) {
            int64_t cost = std::numeric_limits<int64_t>::max();
            int32_t arg = best_prev;
            if (!columns[c].joined) {
                cost = before[best_prev];
            } else {
                const uint32_t unit = cur[k].unit;
                auto take = [&](size_t i, int64_t total) {
                    const int32_t j = order[i];
                    if (total < cost || (total == cost && j < arg)) {
                        cost = total;
                        arg = j;
                    }
                };
                if constexpr (kBlocks) {
                    // Four joins at a time, each exact: a join asked with a
                    // limit would answer the same or something above the
                    // limit, which cannot be taken either, so the choices
                    // are the same.
                    int32_t block[4];
                    for (size_t i = 0; i < order.size(); ++i) {
                        const int64_t path = ordered_before[i];
                        // Every later path costs at least this before its join.
                        if (path > cost) break;
                        if (i % 4 == 0) join_cost.block_joins(c, i, unit, block);
                        take(i, path + block[i % 4]);
                    }
                } else {
                    constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max();
                    auto limit_for = [&cost](int64_t path) {
                        return cost == kNoLimit ? kNoLimit : cost - path;
                    };
                    for (size_t i = 0; i < order.size();) {
                        const int64_t path = ordered_before[i];
                        // Every later path costs at least this before its join.
                        if (path > cost) break;
                        if constexpr (kTwoAtOnce) {
                            // Two joins scored side by side when the next one is
                            // still in reach: the second with the limit of now,
                            // no lower than the one it would have been asked with
                            // after the first, so it answers the same.
                            if (i + 1 < order.size() && ordered_before[i + 1] <= cost) {
                                const int64_t next = ordered_before[i + 1];
                                int32_t two[2];
                                join_cost.two(c, ordered_unit[i], ordered_unit[i + 1], unit,
                                              limit_for(path), limit_for(next), two);
                                take(i, path + two[0]);
                                if (next > cost) break;
                                take(i + 1, next + two[1]);
                                i += 2;
                                continue;
                            }
                        }
                        take(i, path + join(c, ordered_unit[i], unit, limit_for(path)));
                        ++i;
                    }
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
        result.units[c] = (*candidates[c])[k].unit;
        if (c > 0) {
            int32_t j = back[c][k];
            if (columns[c].joined) {
                result.join_cost += join(c, (*candidates[c - 1])[j].unit, (*candidates[c])[k].unit,
                                         std::numeric_limits<int64_t>::max());
                ++result.joins;
            }
            k = j;
        }
    }
    return result;
}

}  // namespace lumi_host
