// Stand-in deletes for payloads whose owners are not linked into this build.
// They are weak: the audio and database code replace them with the real ones.
#include "core/payload_deletes.h"
#include "core/val.h"

__attribute__((weak)) void track_delete(track *t) { mem_free(t); }

__attribute__((weak)) void diphonedb_delete(void *record) { mem_free(record); }

__attribute__((weak)) void unit_audio_context_delete(unit_audio_context *ctx) { mem_free(ctx); }
