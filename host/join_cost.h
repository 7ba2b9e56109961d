// The host's concatenation costs. The voice copies one of five cost objects
// into every graph node (by the class of the phone in which the join falls);
// the host scores each join with that object over the two units' edge
// features.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace lumi_host {

// Edge features of a unit: f0 in Hz (0 when unvoiced), log energy, then
// cepstral coefficients.
constexpr int kJoinF0 = 0;
constexpr int kJoinEnergy = 1;
constexpr int kJoinCepstrum = 2;

// The payload of a `join_cost_func` value.
struct join_cost_object {
    const char *name;       // the voice feature it is stored under
    float f0_weight;        // per octave of f0 difference
    float voicing_weight;   // one side voiced, the other not
    float energy_weight;    // per unit of log energy difference
    float cepstrum_weight;  // per unit of cepstral distance
};

// The five objects, by feature name: "conc_cost_trill", "conc_cost_vowel",
// "conc_cost_voiced", "conc_cost_glide", "conc_cost_unvoiced".
const join_cost_object *join_cost_objects();
constexpr int kJoinCostObjectCount = 5;

// Cost of joining a unit whose right edge has features `left` to a unit
// whose left edge has features `right` (both `dims` floats).
int32_t join_cost(const join_cost_object *object, const float *left, const float *right, int dims);

// The same with the edges' log2 f0 given (edge_log_f0; NaN when unvoiced), as
// the search does for every pair of candidates.
float edge_log_f0(const float *edge);
int32_t join_cost(const join_cost_object *object, const float *left, const float *right, int dims,
                  float left_log_f0, float right_log_f0);

// A join's cost as an integer: rounded to the nearest, halves away from zero
// (as lround; in double precision adding one half to a float of this range
// is exact), a non-finite or huge cost as 10^9.
inline int32_t rounded_join_cost(float cost) {
    if (!std::isfinite(cost) || cost > 1e9f) return 1000000000;
    const double c = cost;
    return static_cast<int32_t>(c >= 0.0 ? static_cast<int64_t>(c + 0.5)
                                         : -static_cast<int64_t>(-c + 0.5));
}

// The body of the one above, inline for the search's inner loop.
inline int32_t join_cost_inline(const join_cost_object *object, const float *left,
                                const float *right, int dims, float left_log_f0,
                                float right_log_f0) {
    // Edge values are read by copy: an edge may point into a mapped file at
    // any alignment.
    auto at = [](const float *edge, int i) {
        float v;
        std::memcpy(&v, edge + i, sizeof v);
        return v;
    };
    if (!object || dims <= kJoinEnergy) return 0;
    float cost = 0.0f;
    const bool va = !std::isnan(left_log_f0), vb = !std::isnan(right_log_f0);
    if (va && vb)
        cost += object->f0_weight * std::fabs(left_log_f0 - right_log_f0);
    else if (va != vb)
        cost += object->voicing_weight;
    cost += object->energy_weight * std::fabs(at(left, kJoinEnergy) - at(right, kJoinEnergy));
    float d2 = 0.0f;
    for (int i = kJoinCepstrum; i < dims; ++i) {
        const float d = at(left, i) - at(right, i);
        d2 += d * d;
    }
    cost += object->cepstrum_weight * std::sqrt(d2);
    return rounded_join_cost(cost);
}

// The search's joins a block at a time (a JoinBlock of host/unit_search.h):
// the right edges of one column's units are laid out feature by feature,
// so a block of them is scored against a unit of the next column in one
// pass. Each pair is computed exactly as join_cost_inline computes it, in
// the same order of operations, so the costs are the same. Edges is a source
// of edge features such as VoiceData: edge(u, side), edge_log_f0(u, side),
// consecutive(a, b) (units that follow each other in a recording join at
// no cost) and join_dims(). objects[c - 1] is the cost object of column c's
// joins.
template <typename Edges>
class EdgeJoins {
public:
    EdgeJoins(const Edges &edges, const std::vector<const join_cost_object *> &objects)
        : edges_(edges), objects_(objects), dims_(edges.join_dims()) {}

    int32_t pair(size_t c, uint32_t left, uint32_t right) const {
        if (edges_.consecutive(left, right)) return 0;
        return join_cost_inline(objects_[c - 1], edges_.edge(left, 1), edges_.edge(right, 0), dims_,
                                edges_.edge_log_f0(left, 1), edges_.edge_log_f0(right, 0));
    }

    void prepare(size_t, const uint32_t *left, size_t n) {
        left_ = left;
        n_ = n;
        stride_ = (n + kLanes - 1) / kLanes * kLanes;
        const size_t rows = dims_ > kJoinCepstrum ? static_cast<size_t>(dims_ - kJoinCepstrum) : 0;
        log_f0_.assign(stride_, 0.0f);
        energy_.assign(stride_, 0.0f);
        cepstrum_.assign(rows * stride_, 0.0f);
        for (size_t j = 0; j < n; ++j) {
            const float *e = edges_.edge(left[j], 1);
            log_f0_[j] = edges_.edge_log_f0(left[j], 1);
            if (dims_ > kJoinEnergy) std::memcpy(&energy_[j], e + kJoinEnergy, sizeof(float));
            for (size_t i = 0; i < rows; ++i)
                std::memcpy(&cepstrum_[i * stride_ + j], e + kJoinCepstrum + i, sizeof(float));
        }
    }

    void block(size_t c, size_t from, size_t count, uint32_t right, int32_t *out) const {
        const join_cost_object *object = objects_[c - 1];
        if (!object || dims_ <= kJoinEnergy || count < kLanes || from + kLanes > stride_) {
            for (size_t i = 0; i < count; ++i) out[i] = pair(c, left_[from + i], right);
            return;
        }
        const float *r = edges_.edge(right, 0);
        auto at = [](const float *edge, int i) {
            float v;
            std::memcpy(&v, edge + i, sizeof v);
            return v;
        };
        const float right_log_f0 = edges_.edge_log_f0(right, 0);
        const bool vb = !std::isnan(right_log_f0);
        const float right_energy = at(r, kJoinEnergy);
        float d2[kLanes] = {};
        const size_t rows = static_cast<size_t>(dims_ - kJoinCepstrum);
        for (size_t i = 0; i < rows; ++i) {
            const float x = at(r, kJoinCepstrum + static_cast<int>(i));
            const float *row = &cepstrum_[i * stride_ + from];
            for (size_t l = 0; l < kLanes; ++l) {
                const float d = row[l] - x;
                d2[l] += d * d;
            }
        }
        for (size_t l = 0; l < count; ++l) {
            const uint32_t left = left_[from + l];
            if (edges_.consecutive(left, right)) {
                out[l] = 0;
                continue;
            }
            const float left_log_f0 = log_f0_[from + l];
            float cost = 0.0f;
            const bool va = !std::isnan(left_log_f0);
            if (va && vb)
                cost += object->f0_weight * std::fabs(left_log_f0 - right_log_f0);
            else if (va != vb)
                cost += object->voicing_weight;
            cost += object->energy_weight * std::fabs(energy_[from + l] - right_energy);
            cost += object->cepstrum_weight * std::sqrt(d2[l]);
            out[l] = rounded_join_cost(cost);
        }
    }

private:
    static constexpr size_t kLanes = 4;
    const Edges &edges_;
    const std::vector<const join_cost_object *> &objects_;
    const int dims_;
    const uint32_t *left_ = nullptr;
    size_t n_ = 0, stride_ = 0;
    std::vector<float> log_f0_, energy_, cepstrum_;  // cepstrum_: row per coefficient
};

}  // namespace lumi_host
