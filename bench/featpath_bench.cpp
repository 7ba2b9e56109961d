// Feature path evaluation and feature set lookups on a built utterance.
#include <benchmark/benchmark.h>

#include "core/featpath.h"
#include "core/utterance.h"
#include "core/val.h"
#include "host/utt.h"

using namespace lumi;

namespace {

// Words of three syllables of three segments, in "Word", "SylStructure",
// "Syllable" and "Segment".
struct fixture {
    // Owns every relation and item built below; segment only points into it, so it is valid no
    // longer than utt.
    utterance *utt = utterance_new(nullptr);
    relation *segment = nullptr;
    fixture() {
        relation *word = utterance_add_relation(utt, "Word");
        relation *structure = utterance_add_relation(utt, "SylStructure");
        relation *syl = utterance_add_relation(utt, "Syllable");
        segment = utterance_add_relation(utt, "Segment");
        for (int w = 0; w < 20; w++) {
            item *wi = relation_append(word, nullptr);
            item_set_feature_string(wi, "name", "orð");
            // Building the tree item from wi->contents ties it to the word in "Word"; the R: steps
            // of the benchmarked paths rely on such ties to cross from one relation to another.
            item *ws = relation_append(structure, wi->contents);
            for (int s = 0; s < 3; s++) {
                item *si = relation_append(syl, nullptr);
                // In each word the first syllable carries the stress and the third the break, so
                // syl_break runs 0, 0, 1 along "Syllable".
                item_set_feature_int(si, "stress", s == 0);
                item_set_feature_int(si, "syl_break", s == 2);
                item *ss = item_append_daughter(ws, si->contents);
                for (int p = 0; p < 3; p++) {
                    item *seg = relation_append(segment, nullptr);
                    item_set_feature_string(seg, "name", "a");
                    item_append_daughter(ss, seg->contents);
                }
            }
        }
    }
    ~fixture() { utterance_delete(utt); }
};

// Each lookup climbs from a segment to its syllable, then goes two syllables back. Segments of the
// first two syllables have nothing there, so 6 of the 180 lookups take that case.
void BM_PathValueSylStructure(benchmark::State &state) {
    fixture f;
    for (auto _ : state)
        for (item *seg = f.segment->head; seg; seg = seg->next)
            benchmark::DoNotOptimize(
                path_value(seg, "R:SylStructure.parent.R:Syllable.pp.syl_break"));
    // 20 words of 3 syllables of 3 segments make 180 lookups a round.
    state.SetItemsProcessed(state.iterations() * 180);
}
BENCHMARK(BM_PathValueSylStructure);

// The same path split once and asked of every segment.
void BM_PreparedPathSylStructure(benchmark::State &state) {
    fixture f;
    prepared_path p;
    // Prepared outside the timed loop, so only the walk along the path is measured.
    path_prepare(&p, "R:SylStructure.parent.R:Syllable.pp.syl_break");
    for (auto _ : state)
        for (item *seg = f.segment->head; seg; seg = seg->next)
            benchmark::DoNotOptimize(prepared_path_value(&p, seg));
    state.SetItemsProcessed(state.iterations() * 180);
}
BENCHMARK(BM_PreparedPathSylStructure);

void BM_PathValueName(benchmark::State &state) {
    fixture f;
    // The last segment has no next one, so one lookup in 180 ends without an item to read.
    for (auto _ : state)
        for (item *seg = f.segment->head; seg; seg = seg->next)
            benchmark::DoNotOptimize(path_value(seg, "n.name"));
    state.SetItemsProcessed(state.iterations() * 180);
}
BENCHMARK(BM_PathValueName);

}  // namespace
