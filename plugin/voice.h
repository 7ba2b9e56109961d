// Building the voice object inside the library, for tools and tests.
#pragma once

#include "lumi/core.h"

namespace lumi {

// The voice as register_voice builds it, but without a voice database: every
// feature except "diphonedb", "sample_rate" and "pitchmarks_on_fly". Enough
// for text analysis, prosody and durations (tools that read text without a
// database). Freed with unregister_voice.
voice *voice_without_database();

}  // namespace lumi
