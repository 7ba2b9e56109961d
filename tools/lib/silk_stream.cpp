/*
 * Turns a stream of length-prefixed SILK packets into samples and per-call rows. The stream is
 * first split into offsets and lengths; each payload is then unmasked if a key is given and fed to
 * a single decoder. That decoder's state carries over from packet to packet, so packets have to be
 * decoded in stream order.
 */
#include "silk_stream.h"

#include <cstdio>

#include "audio/audio.h"
#include "audio/silk/decoder.h"

using namespace lumi;

namespace lumi_tools {

// Packets found before a bad length stay in the list, so a caller can still use them after a false
// return. An empty stream gives true and no packets.
bool silk_split_packets(const std::vector<uint8_t> &stream,
                        std::vector<std::pair<size_t, int>> *packets) {
    size_t pos = 0;
    while (pos < stream.size()) {
        if (pos + 2 > stream.size()) return false;
        // Bytes 2C 01 give 300; bytes FF FF become -1 through the int16 cast and are rejected
        // below.
        const int len = static_cast<int16_t>(stream[pos] | (stream[pos + 1] << 8));
        pos += 2;
        if (len < 0 || pos + static_cast<size_t>(len) > stream.size()) return false;
        packets->emplace_back(pos, len);
        pos += static_cast<size_t>(len);
    }
    return true;
}

SilkStreamResult silk_decode_stream(const std::vector<uint8_t> &stream, int rate,
                                    bool stop_at_error, const int32_t *mask_key) {
    SilkStreamResult res;
    SilkStreamResult out = silk_decode_stream(
        stream, rate, stop_at_error, mask_key,
        [&res](const int16_t *s, int n) { res.pcm.insert(res.pcm.end(), s, s + n); });
    out.pcm = std::move(res.pcm);
    return out;
}

SilkStreamResult silk_decode_stream(const std::vector<uint8_t> &stream, int rate,
                                    bool stop_at_error, const int32_t *mask_key,
                                    const SilkSampleSink &each, bool rows) {
    SilkStreamResult res;
    std::vector<std::pair<size_t, int>> packets;
    res.truncated = !silk_split_packets(stream, &packets);
    int32_t size = 0;
    lumi::silk::silk_decoder_size(&size);
    std::vector<uint8_t> state(static_cast<size_t>(size));
    lumi::silk::silk_decoder_reset(state.data());
    silk_decoder_control ctl{rate, 0, 1, 0, 0};
    int16_t out[lumi::silk::kMaxFrameOut];
    std::vector<uint8_t> copy;  // the unmasked packet
    for (size_t p = 0; p < packets.size(); ++p) {
        const uint8_t *data = stream.data() + packets[p].first;
        const int len = packets[p].second;
        if (mask_key) {
            copy.assign(data, data + len);
            // Built afresh for each packet, so unmasking starts again from the key at every
            // payload. The length fields were read from the stream as they are.
            uint8_t window[8];
            unit_audio_mask_key(window, *mask_key);
            unit_audio_unmask(window, copy.data(), copy.size());
            data = copy.data();
        }
        // The same payload is passed again until the decoder clears more_frames, since a packet
        // may hold several frames.
        do {
            int16_t n = 0;
            const int r = lumi::silk::silk_decode(state.data(), &ctl, 0, data, len, out, &n);
            if (rows)
                res.rows.push_back({static_cast<int>(p), r, n, ctl.frame_size,
                                    ctl.frames_per_packet, ctl.more_frames, ctl.fec_offset});
            if (r != 0 && res.error_packet < 0) {
                res.error_packet = static_cast<int>(p);
                res.error_result = r;
            }
            if (r == 0 && n > 0) each(out, n);
            // The failing call's row is stored by now, so with rows on it is the last one.
            if (r != 0 && stop_at_error) return res;
        } while (ctl.more_frames);
    }
    return res;
}

std::string silk_rows_tsv(const std::vector<SilkCallRow> &rows) {
    std::string s =
        "# packet\tresult\tsamples\tframe_size\tframes_per_packet\tmore_frames\tfec_offset\n";
    char line[128];
    for (const SilkCallRow &r : rows) {
        std::snprintf(line, sizeof line, "%d\t%d\t%d\t%d\t%d\t%d\t%d\n", r.packet, r.result,
                      r.samples, r.frame_size, r.frames_per_packet, r.more_frames, r.fec_offset);
        s += line;
    }
    return s;
}

}  // namespace lumi_tools
