// Vorbis unit encoder on libvorbis/libvorbisenc (the tools' prefixed copy).
#include "vorbis_encoder.h"

#include <cstring>

#include "../vorbisenc/vorbisenc_prefixed.h"
#include "voxdb_writer.h"

namespace lumi_tools {

namespace {

std::vector<uint8_t> packet_bytes(const ogg_packet &op) {
    return std::vector<uint8_t>(op.packet, op.packet + op.bytes);
}

// One stream's encoder records.
struct Stream {
    vorbis_info vi;
    vorbis_comment vc;
    vorbis_dsp_state vd;
    vorbis_block vb;
    bool analysing = false;
    Stream() {
        vorbis_info_init(&vi);
        vorbis_comment_init(&vc);
    }
    ~Stream() {
        if (analysing) {
            vorbis_block_clear(&vb);
            vorbis_dsp_clear(&vd);
        }
        vorbis_comment_clear(&vc);
        vorbis_info_clear(&vi);
    }
};

}  // namespace

VorbisUnitEncoder::VorbisUnitEncoder(int sample_rate, float quality, int max_packet)
    : sample_rate_(sample_rate), quality_(quality), max_packet_(max_packet) {
    Stream s;
    if (!configure(&s.vi)) return;
    if (vorbis_analysis_init(&s.vd, &s.vi) != 0 || vorbis_block_init(&s.vd, &s.vb) != 0) {
        error_ = "the Vorbis encoder cannot start";
        return;
    }
    s.analysing = true;
    ogg_packet id, comment, setup;
    if (vorbis_analysis_headerout(&s.vd, &s.vc, &id, &comment, &setup) != 0) {
        error_ = "the Vorbis encoder gives no headers";
        return;
    }
    headers_ = {packet_bytes(id), packet_bytes(comment), packet_bytes(setup)};
}

VorbisUnitEncoder::~VorbisUnitEncoder() = default;

// The same configuration for every stream, so that all units share the
// headers. Variable bitrate at a low quality: at 0.2, 16 to 22 kHz mono
// packets stay near half of 255 bytes even for full-scale white noise, and
// encode() checks every packet against the bound.
bool VorbisUnitEncoder::configure(void *info) {
    auto *vi = static_cast<vorbis_info *>(info);
    if (vorbis_encode_setup_vbr(vi, 1, sample_rate_, quality_) != 0) {
        error_ = "the Vorbis encoder does not support " + std::to_string(sample_rate_) + " Hz";
        return false;
    }
    if (vorbis_encode_setup_init(vi) != 0) {
        error_ = "the Vorbis encoder set-up failed";
        return false;
    }
    return true;
}

bool VorbisUnitEncoder::encode(const int16_t *samples, size_t n,
                               std::vector<std::vector<uint8_t>> *packets) {
    packets->clear();
    if (!ok()) return false;
    Stream s;
    if (!configure(&s.vi)) return false;
    if (vorbis_analysis_init(&s.vd, &s.vi) != 0 || vorbis_block_init(&s.vd, &s.vb) != 0)
        return false;
    s.analysing = true;
    ogg_packet id, comment, setup;
    if (vorbis_analysis_headerout(&s.vd, &s.vc, &id, &comment, &setup) != 0) return false;
    if (packet_bytes(setup) != headers_[2]) {
        error_ = "the Vorbis encoder's set-up changed between units";
        return false;
    }
    constexpr size_t kChunk = 1024;
    bool good = true;
    auto drain = [&]() {
        ogg_packet op;
        while (vorbis_analysis_blockout(&s.vd, &s.vb) == 1) {
            if (vorbis_analysis(&s.vb, nullptr) != 0 || vorbis_bitrate_addblock(&s.vb) != 0)
                good = false;
            while (vorbis_bitrate_flushpacket(&s.vd, &op) == 1) {
                if (op.bytes > max_packet_) {
                    error_ = "a Vorbis packet of " + std::to_string(op.bytes) +
                             " bytes is longer than " + std::to_string(max_packet_) +
                             "; split the unit or lower the quality";
                    good = false;
                }
                packets->push_back(packet_bytes(op));
            }
        }
    };
    for (size_t at = 0; at < n; at += kChunk) {
        size_t m = n - at < kChunk ? n - at : kChunk;
        float **buf = vorbis_analysis_buffer(&s.vd, static_cast<int>(m));
        for (size_t i = 0; i < m; i++) buf[0][i] = samples[at + i] / 32768.0f;
        vorbis_analysis_wrote(&s.vd, static_cast<int>(m));
        drain();
    }
    vorbis_analysis_wrote(&s.vd, 0);
    drain();
    if (!good) packets->clear();
    return good;
}

bool vorbis_unit_audio(VorbisUnitEncoder &enc, int coding, int32_t checksum,
                       const std::vector<uint16_t> &frame_ends, const std::vector<int16_t> &samples,
                       std::vector<uint8_t> *out, std::string *error) {
    std::vector<std::vector<uint8_t>> packets;
    if (!enc.encode(samples.data(), samples.size(), &packets)) {
        if (error) *error = enc.error();
        return false;
    }
    if (coding == 8) {
        *out = vorbis_unit_record(frame_ends, packets);
    } else if (coding == 12) {
        *out = masked_vorbis_unit_data(packets, checksum);
    } else {
        if (error) *error = "coding " + std::to_string(coding) + " is not a Vorbis coding";
        return false;
    }
    return true;
}

}  // namespace lumi_tools
