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

voice *register_voice(const char *voxdir);
void unregister_voice(voice *v);

#ifdef __cplusplus
}
#endif

#endif
