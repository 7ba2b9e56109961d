/* voice_is_lumi: the records that the Icelandic voice plug-in shares with a
 * host speech engine. Include this one header; it pulls in every section.
 *
 * The library exports exactly two functions:
 *   voice *register_voice(const char *voxdir);
 *   void unregister_voice(voice *v);
 */
#ifndef VOICE_IS_LUMI_H
#define VOICE_IS_LUMI_H

#include "lumi/core.h"
#include "lumi/audio.h"
#include "lumi/voxdb.h"
#include "lumi/unitsel.h"
#include "lumi/xsampa.h"
#include "lumi/silk.h"
#include "lumi/lang.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Builds the voice and loads its database.
 *
 * voxdir: the voice data directory, the path of the database file itself,
 * or null (the file "vox_is_lumi" in the current directory). In a directory
 * the database is voxdir/vox_is_lumi/1340036401/vox_is_lumi22v. The string is
 * read during the call only; the caller may free it when the call returns.
 *
 * Returns a new voice that the caller owns and frees with unregister_voice,
 * or null when the database is missing or damaged; a "**Error: " line on
 * standard error then says why, and nothing is left allocated.
 *
 * The returned voice holds two feature sets. Its features (names and types:
 * docs/core.md) are the voice's and stay valid until unregister_voice. A host
 * may add or replace only these: "pause_base_len", "pause_start_len" (floats,
 * seconds), "tb_min_distance" (int), "viterbi_beam" (int), "duration_stretch"
 * (float), and the five join cost objects "conc_cost_trill",
 * "conc_cost_vowel", "conc_cost_voiced", "conc_cost_glide" and
 * "conc_cost_unvoiced" (join_cost_func values, which must outlive the voice).
 * Every other feature is read by the voice and must not be changed.
 *
 * Registration rewrites shared static lexicon records: it must not run at the
 * same time as any other call into the library. A voice, its utterances and a
 * decoder context are used by one thread at a time. */
voice *register_voice(const char *voxdir);

/* Frees the voice: its feature sets, every value they hold and the mapping
 * of its database. Null does nothing. Afterwards no pointer the voice handed
 * out stays valid: utterances made with it (they read its features), graphs,
 * index entries, unit audio and decoder contexts for its database must all be
 * deleted first. */
void unregister_voice(voice *v);

#ifdef __cplusplus
}
#endif

#endif
