// Delete operations of the value types whose payloads belong to other parts
// of the plug-in. The value type table calls these when the last holder lets
// go; the audio and database code define the first three.
#pragma once

#include "lumi/core.h"

struct track;
struct unit_audio_context;

// "track": frees every frame array, both arrays and the record.
void track_delete(track *t);

// "diphonedb": closes the database object (when present) and frees the record.
void diphonedb_delete(void *record);

// A decoder context: releases its decoder state through the database's
// audio_free_func (when set), closes its handle (when not null), frees it.
void unit_audio_context_delete(unit_audio_context *ctx);

// A candidate graph: each node's host buffer (when not null), the node array,
// then the graph. Null does nothing.
void diphone_graph_delete(diphone_graph *g);

// "wave": the sample buffer, then the record. Null does nothing.
void wave_delete(wave *w);

// "wavesynth": the graph, the decoder context, the wave, every buffer of the
// userdata list and the list, then the record. Null does nothing.
void wavesynth_delete(wavesynth *ws);
