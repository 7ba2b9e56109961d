// Must not compile: a host source that reaches into a room of the plug-in.
#include "lang/lexicon.h"

using namespace lumi;

int host_boundary_plugin_internal() { return 0; }
