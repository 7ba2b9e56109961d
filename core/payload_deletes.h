// Delete operations of the value types whose payloads are records rather
// than plain values. The value type table calls these when the last holder
// lets go.
#pragma once

#include "lumi/audio.h"
#include "lumi/core.h"

namespace lumi {

// Defined by the rooms that own these records (audio/, voxdb/). The core
// only names them here, so its includes never point up into those rooms; the
// declarations match audio/audio.h and voxdb/voxdb.h.
void track_delete(track *t);
void unit_audio_context_delete(unit_audio_context *ctx);
void diphonedb_delete(void *record);

// A candidate graph: each node's host buffer (when not null), the node array,
// then the graph. Null does nothing.
void diphone_graph_delete(diphone_graph *g);

// "wave": the sample buffer, then the record. Null does nothing.
void wave_delete(wave *w);

// "wavesynth": the graph, the decoder context, the wave, every buffer of the
// userdata list and the list, then the record. Null does nothing.
void wavesynth_delete(wavesynth *ws);

}  // namespace lumi
