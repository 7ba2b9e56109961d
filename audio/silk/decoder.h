// SILK decoder: turns SILK packets into 16-bit PCM at the caller's rate.
//
// The caller allocates a zeroed block of silk_decoder_size() bytes, resets
// it with silk_decoder_reset() and calls silk_decode() once per 20 ms frame,
// passing the same packet again while the control record's more_frames is
// nonzero. A decode call allocates nothing.
#pragma once

#include <cstdint>

#include "lumi/silk.h"

namespace lumi::silk {

// Largest packet the decoder takes.
constexpr int32_t kMaxPayload = 1024;
// Room the output buffer of silk_decode must have: one 20 ms frame at 48 kHz.
constexpr int kMaxFrameOut = 960;

// Result codes of silk_decode.
constexpr int kDecodeOk = 0;
constexpr int kDecodeBadRate = -10;
constexpr int kDecodeTooLong = -11;
constexpr int kDecodeBadFrame = -12;

// Range decoder error codes.
constexpr int kRcSymbol = -2;
constexpr int kRcNormalise = -3;
constexpr int kRcZeroWidth = -4;
constexpr int kRcEndCheck = -5;
constexpr int kRcPastEnd = -6;
constexpr int kRcBadRate = -7;
constexpr int kRcTooLong = -8;

// Reports the byte size of the decoder state; returns 0.
int silk_decoder_size(int32_t *size);

// Zeroes the state and prepares it for the first packet; returns 0.
int silk_decoder_reset(void *state);

// Decodes the next frame of payload (nbytes bytes) into out, which must have
// room for kMaxFrameOut samples, and stores the sample count in *nout.
// Returns 0, -10, -11 or -12. A nonzero lost flag decodes nothing: the call
// delivers a frame of silence and ends the packet.
int silk_decode(void *state, silk_decoder_control *control, int lost, const uint8_t *payload,
                int32_t nbytes, int16_t *out, int16_t *nout);

}  // namespace lumi::silk
