// SILK encoder for the voice builder: 16-bit samples at an internal rate of
// 8, 12, 16 or 24 kHz in, packets of one to five 20 ms frames out, each of
// which the plug-in's SILK decoder (audio/silk/) reads.
//
// Per frame: LPC analysis and multi-stage NLSF quantisation with the
// decoder's codebooks, a voicing decision with pitch analysis (lag, contour,
// five-tap LTP vectors) for voiced frames, one gain per 5 ms subframe, and
// the excitation quantised sample by sample in a closed loop through an
// exact copy of the decoder's synthesis (see docs/silk.md for why). Every
// symbol is range coded with the decoder's tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lumi_tools {

struct SilkEncoderOptions {
    int rate_khz = 16;          // internal rate: 8, 12, 16 or 24
    int frames_per_packet = 5;  // 1 to 5
    // Bits per second the stream aims at (side information included, packet
    // length fields not); 0 codes at `quality` without a rate target.
    int bitrate = 0;
    // Signal-to-noise ratio (dB) the excitation quantiser aims at in the
    // prediction residual; with a bitrate it is only the starting point.
    double quality = 12.0;
};

struct SilkEncodeStats {
    int frames = 0;
    int voiced = 0;
    double quality = 0;  // the quality the stream was coded at
    uint64_t payload_bytes = 0;
};

// Encodes n samples (at rate_khz * 1000 Hz) into packets. The decoder,
// reset before the first packet, returns ceil(n / frame) frames whose first
// n samples follow the input. Empty input gives no packets. False when the
// options are invalid.
bool silk_encode(const int16_t *samples, size_t n, const SilkEncoderOptions &options,
                 std::vector<std::vector<uint8_t>> *packets, SilkEncodeStats *stats = nullptr);

// The unit record of coding 14: per packet an int16 little-endian length
// and the payload, masked with the database checksum when a key is given.
std::vector<uint8_t> silk_packet_stream(const std::vector<std::vector<uint8_t>> &packets,
                                        const int32_t *mask_key);

// Internal rate (kHz) for a database sample rate: 8000, 12000, 16000 and
// 24000 code at their own rate; 22050 Hz databases are decoded at 24 kHz and
// their samples taken as they come, so they are coded as 24 kHz. Other rates
// give 0.
int silk_rate_khz_for(int sample_rate);

// Bitrates the voice builder accepts for SILK-coded units (bits per second).
constexpr int kSilkMinBitrate = 4000;
constexpr int kSilkMaxBitrate = 100000;

// Whether a database at sample_rate can be SILK coded at bitrate; false
// with a message when not.
bool silk_rate_ok(int sample_rate, int bitrate, std::string &error);

// The quality at which the units (samples at sample_rate, a share of a
// corpus) code at `bitrate` on average, counting their packet lengths: a
// few secant steps over the quality, the units coded on up to `threads`
// threads.
double silk_quality_for_bitrate(const std::vector<std::vector<int16_t>> &units, int sample_rate,
                                int bitrate, int threads);

// The coding-14 record of one unit's samples (at the database's
// sample_rate) coded at quality, masked with key. False with a reason when
// coding fails.
bool silk_unit_record(const std::vector<int16_t> &samples, int sample_rate, double quality,
                      int32_t key, std::vector<uint8_t> *record, std::string *why);

}  // namespace lumi_tools
