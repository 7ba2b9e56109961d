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
    // From `margin` samples before the cut point of the left phone to
    // `margin` samples after that of the right one (zeros where the
    // recording has no more).
    std::vector<int16_t> samples;
    uint32_t margin = 0;
    uint32_t middle = 0;           // the phone boundary, in samples from the first sample
    std::vector<uint32_t> pitch_marks;  // in samples from the first sample, margins included
    std::vector<uint8_t> voiced;        // per pitch mark: 1 where the recording is voiced
    std::vector<float> left_edge, right_edge;  // kEdgeDims features each
    lumi_host::PhoneRecord left{}, right{};    // target features of the two phones
};

// The phones' records, one per label (filled by the caller from an utterance
// when the recording's text is known; otherwise records with only the phone
// contexts and durations).
std::vector<lumi_host::PhoneRecord> label_records(const std::vector<Label> &labels,
                                                  lumi_host::PhoneIdFn phone_id, const void *ctx);

// One unit per pair of adjacent labels, cut at each phone's cut point (its
// label's, else its centre), with `margin` samples of the recording kept on
// either side so that a join can cut at a pitch mark near the edge and fade
// over a period. Pitch marks are cut as found. Units shorter than two
// samples (margins aside) are skipped.
std::vector<CutUnit> cut_units(const std::vector<int16_t> &samples, int rate,
                               const std::vector<Label> &labels,
                               const std::vector<lumi_host::PhoneRecord> &records,
                               uint32_t recording, uint32_t margin = 0);

// The margin the voice builder keeps: one period of the lowest f0 the pitch
// tracker finds (60 Hz).
uint32_t unit_margin(int rate);

}  // namespace lumi_tools
