// The two exported entry points of the plug-in.
#include "voice_is_lumi.h"

#include "core/val.h"

extern "C" __attribute__((visibility("default"))) voice *register_voice(const char *voxdir) {
    (void)voxdir;
    return nullptr;
}

extern "C" __attribute__((visibility("default"))) void unregister_voice(voice *v) {
    (void)v;
}
