// Delete operations of the graph, wave and synthesis state records.
#include "core/payload_deletes.h"

#include "core/val.h"
#include "lumi/unitsel.h"

namespace lumi {

// Frees what a record owns before the record itself, since the pointers to those parts go with it;
// the wavesynth teardown runs through the graph and wave deletes.
void diphone_graph_delete(diphone_graph *g) {
    if (!g) return;
    if (g->nodes) {
        for (int32_t i = 0; i < g->num_nodes; i++) mem_free(g->nodes[i].host_buffer);
        mem_free(g->nodes);
    }
    mem_free(g);
}

void wave_delete(wave *w) {
    if (!w) return;
    mem_free(w->samples);
    mem_free(w);
}

void wavesynth_delete(wavesynth *ws) {
    if (!ws) return;
    diphone_graph_delete(ws->graph);
    unit_audio_context_delete(ws->audio);
    wave_delete(ws->out_wave);
    // The list cells hold the only pointers used here, so the buffers go before the list.
    for (val *l = ws->buffers; l; l = list_tail(l)) mem_free(value_userdata(list_head(l)));
    value_release(ws->buffers);
    mem_free(ws);
}

}  // namespace lumi
