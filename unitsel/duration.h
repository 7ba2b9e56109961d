// The duration model: sets the float feature "end" (seconds from the start of
// the utterance) on every segment.
#pragma once

#include "lumi/core.h"

namespace lumi {

// Default of "pause_start_len": the single-precision value nearest 0.050004.
constexpr float kPauseStartLen = 0.050004f;
// Default of "pause_base_len".
constexpr float kPauseBaseLen = 0.35f;

// Stored as "duration_func". Speech segments take their duration from the
// compact tree in "zdur_cart", or, without one, from the general tree
// "dur_cart" with the statistics "dur_stats"; pauses from fixed rules and the
// settings "pause_base_len" and "pause_start_len".
utterance *duration_func(utterance *utt);

}  // namespace lumi
