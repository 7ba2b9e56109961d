// Compiles: a host source uses the public headers and the record operations
// the plug-in shares with hosts.
#include "core/featpath.h"
#include "core/tokenstream.h"
#include "core/utterance.h"
#include "core/val.h"
#include "host/utt.h"
#include "voice_is_lumi.h"

using namespace lumi;

int host_boundary_records_only() { return featureset_count(nullptr); }
