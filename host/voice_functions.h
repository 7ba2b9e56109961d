// Reading a function the voice publishes in its features.
#pragma once

#include "core/val.h"
#include "lumi/core.h"

namespace lumi_host {

// The function stored under `name` as a value of `type_code` (VT_ITEMFUNC,
// VT_UTTFUNC, VT_XSAMPAFUNC, VT_USERDATA for the graph builder), cast to F;
// null when the feature is absent or holds another kind of value, so a host
// read never ends the process. Valid as long as the voice.
template <class F>
F voice_function(const features *voice_features, const char *name, int type_code) {
    const val *v = lumi::featureset_get(voice_features, name);
    if (!v || lumi::value_is_cell(v) || v->type != type_code) return nullptr;
    return reinterpret_cast<F>(v->v.p);
}

}  // namespace lumi_host
