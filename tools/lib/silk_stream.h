// Decoding of SILK packet streams (int16 length, payload, repeated) with
// one decoder reset at the start, as the lumi tool, tests and benchmarks
// use it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lumi_tools {

// One decode call: packet index, result and the control outputs after it.
struct SilkCallRow {
    int packet;
    int result;
    int samples;
    int frame_size;
    int frames_per_packet;
    int more_frames;
    int fec_offset;
};

struct SilkStreamResult {
    std::vector<int16_t> pcm;       // samples of the calls that returned 0
    std::vector<SilkCallRow> rows;  // one per call (unless rows were not asked for)
    bool truncated = false;         // the stream ended inside a packet
    // The first call that returned nonzero (packet -1: none did).
    int error_packet = -1, error_result = 0;
};

// Decodes stream at rate. With a mask key, each packet is unmasked (in a
// copy) with the key's four bytes, least significant first, before decoding. When stop_at_error is
// set, decoding stops after the first call that returns nonzero; otherwise every packet is decoded.
SilkStreamResult silk_decode_stream(const std::vector<uint8_t> &stream, int rate,
                                    bool stop_at_error, const int32_t *mask_key = nullptr);
// The same, handing each successful call's samples to `each` as they come
// instead of collecting them in `pcm` (which stays empty); `rows` off keeps
// no per-call rows (the first error is still recorded).
using SilkSampleSink = std::function<void(const int16_t *samples, int count)>;
SilkStreamResult silk_decode_stream(const std::vector<uint8_t> &stream, int rate,
                                    bool stop_at_error, const int32_t *mask_key,
                                    const SilkSampleSink &each, bool rows = true);

// Splits a stream into its packets (offset and length of each payload).
// Returns false when a length runs past the end or is negative.
bool silk_split_packets(const std::vector<uint8_t> &stream,
                        std::vector<std::pair<size_t, int>> *packets);

// Writes the rows in the TAB-separated frames format, with its header line.
std::string silk_rows_tsv(const std::vector<SilkCallRow> &rows);

}  // namespace lumi_tools
