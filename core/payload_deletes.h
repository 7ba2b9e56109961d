// Delete operations of the value types whose payloads are records rather
// than plain values. The value type table calls these when the last holder
// lets go; tracks, decoder contexts and databases have theirs with the audio
// and database code.
#pragma once

#include "audio/audio.h"
#include "lumi/core.h"
#include "voxdb/voxdb.h"

// A candidate graph: each node's host buffer (when not null), the node array,
// then the graph. Null does nothing.
void diphone_graph_delete(diphone_graph *g);

// "wave": the sample buffer, then the record. Null does nothing.
void wave_delete(wave *w);

// "wavesynth": the graph, the decoder context, the wave, every buffer of the
// userdata list and the list, then the record. Null does nothing.
void wavesynth_delete(wavesynth *ws);
