// Cutting a labelled recording into diphone units for the voice builder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "acoustics.h"
#include "host/target_features.h"
#include "recording.h"

namespace lumi_tools {

struct CutUnit {
    std::string diphone;  // "left-right"
    uint32_t recording = 0;
    uint32_t position = 0;         // spans phones position and position + 1
    std::vector<int16_t> samples;  // from the cut point of the left phone to that of the right one
    uint32_t middle = 0;           // the phone boundary, in samples from the unit start
    std::vector<uint32_t> pitch_marks;         // relative to the unit start
    std::vector<float> left_edge, right_edge;  // kEdgeDims features each
    lumi_host::PhoneRecord left{}, right{};    // target features of the two phones
};

// The phones' records, one per label (filled by the caller from an utterance
// when the recording's text is known; otherwise records with only the phone
// contexts and durations).
std::vector<lumi_host::PhoneRecord> label_records(const std::vector<Label> &labels,
                                                  lumi_host::PhoneIdFn phone_id, const void *ctx);

// One unit per pair of adjacent labels, cut at each phone's cut point (its
// label's, else its centre). Pitch marks are moved to the unit's
// edges' nearest marks only by the host; here they are cut as found. Units
// shorter than two samples are skipped.
std::vector<CutUnit> cut_units(const std::vector<int16_t> &samples, int rate,
                               const std::vector<Label> &labels,
                               const std::vector<lumi_host::PhoneRecord> &records,
                               uint32_t recording);

}  // namespace lumi_tools
