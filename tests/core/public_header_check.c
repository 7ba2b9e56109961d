/* Compiled as C: the public header is plain C. Reports the sizes and
 * offsets of the shared records as the C compiler lays them out. */
#include <stddef.h>

#include "voice_is_lumi.h"

size_t lumi_c_layout(int which);

size_t lumi_c_layout(int which) {
    const size_t layout[] = {
        sizeof(val),          offsetof(val, v),          sizeof(val_cons),
        sizeof(feature_entry), sizeof(features),         sizeof(utterance),
        sizeof(relation),     sizeof(item),              sizeof(item_content),
        sizeof(voice),        sizeof(wave),              offsetof(wave, samples),
        sizeof(wavesynth),    offsetof(wavesynth, graph), sizeof(phone_target),
        sizeof(graph_node),   sizeof(diphone_graph),
    };
    return which >= 0 && which < (int)(sizeof layout / sizeof layout[0]) ? layout[which] : 0;
}
