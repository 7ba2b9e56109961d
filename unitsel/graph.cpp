// The diphone candidate graph: one node per adjacent pair of target phones
// whose diphone the voice database holds.
#include "unitsel/graph.h"

#include <cstring>

#include "core/val.h"
#include "voxdb/voxdb.h"

namespace lumi {

namespace {

// Index names are at most 19 characters (20 bytes with the terminating
// zero), so every key that can name an entry fits this buffer whole; a longer
// key names no entry and is not searched.
constexpr size_t kKeyBytes = 20;

// The index entry of the diphone left-right, or null when the database has
// none.
const void *find_diphone(const diphonedb *db, const char *left, const char *right) {
    if (left == nullptr || right == nullptr) return nullptr;
    size_t nl = std::strlen(left), nr = std::strlen(right);
    if (nl + 1 + nr >= kKeyBytes) return nullptr;
    char key[kKeyBytes];
    std::memcpy(key, left, nl);
    key[nl] = '-';
    std::memcpy(key + nl + 1, right, nr + 1);
    int64_t i = diphone_index_find(db, key);
    if (i < 0) return nullptr;
    return diphone_index_entry(db, i);
}

// Concatenation-cost objects, in the order they are read from the voice.
enum { kTrill, kVowel, kVoiced, kGlide, kUnvoiced, kJoinCostCount };
const char *const kJoinCostFeatures[kJoinCostCount] = {"conc_cost_trill", "conc_cost_vowel",
                                                       "conc_cost_voiced", "conc_cost_glide",
                                                       "conc_cost_unvoiced"};

// Whether the node for the pair (i, i+1) with right phone r gets a boundary
// mark, given e = tb_min_distance > 0 and d = pairs since the last mark.
bool boundary_mark(const phone_target *r, int64_t d, int64_t e) {
    if (!str_is(r->vc, "-")) return false;
    if (d > 2 * e) return true;
    const char c = r->ctype != nullptr ? r->ctype[0] : '\0';
    if (c == 'r' || c == 'p' || c == 'l' || c == 'g') return false;
    return str_is(r->cvox, "-") || static_cast<double>(d) > 1.5 * static_cast<double>(e);
}

}  // namespace

void *choose_join_cost(const phone_target *r, void *const objects[5]) {
    if (str_is(r->ctype, "r")) return objects[kTrill];
    if (str_is(r->vc, "+")) return objects[kVowel];
    if (str_is(r->ctype, "g") || str_is(r->name, "l")) return objects[kGlide];
    if (str_is(r->cvox, "-")) return objects[kUnvoiced];
    return objects[kVoiced];
}

graph_node *graph_add_node(diphone_graph *graph) {
    if (graph == nullptr) return nullptr;
    const int32_t n = graph->num_nodes;
    graph->nodes = static_cast<graph_node *>(mem_realloc(graph->nodes, n + 1, sizeof(graph_node)));
    graph_node *node = &graph->nodes[n];
    std::memset(node, 0, sizeof *node);
    graph->num_nodes = n + 1;
    return node;
}

diphone_graph *diphone_graph_func(voice *v, const phone_target *targets, int32_t count) {
    features *vf = v->features;
    void *join_costs[kJoinCostCount];
    for (int k = 0; k < kJoinCostCount; ++k)
        join_costs[k] = value_join_cost_func(featureset_get(vf, kJoinCostFeatures[k]));
    const diphonedb *db =
        static_cast<const diphonedb *>(value_diphonedb(featureset_get(vf, "diphonedb")));
    const int64_t e = featureset_int_default(vf, "tb_min_distance", -1);

    diphone_graph *graph = static_cast<diphone_graph *>(mem_alloc(1, sizeof(diphone_graph)));
    graph->db = const_cast<diphonedb *>(db);
    graph->target_cost = target_cost;
    if (count < 2 || targets == nullptr) return graph;

    int64_t last_mark = 0;
    for (int32_t i = 0; i + 1 < count; ++i) {
        const phone_target *l = &targets[i];
        const phone_target *r = &targets[i + 1];
        const void *entry = find_diphone(db, l->name, r->name);
        if (entry == nullptr) continue;
        graph_node *node = graph_add_node(graph);
        node->index_entry = entry;
        node->left = *l;
        node->right = *r;
        node->join_cost = choose_join_cost(r, join_costs);
        const int64_t d = i - last_mark;
        if (e > 0 && d >= e && count - i >= e && boundary_mark(r, d, e)) {
            node->boundary_mark = 1;
            last_mark = i;
        }
    }
    return graph;
}

}  // namespace lumi
