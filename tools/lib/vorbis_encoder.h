// Vorbis encoding of unit audio for the database writer. All units of a
// database share one stream set-up (the three header packets), so one
// encoder configuration serves every unit; each unit is encoded as a fresh
// stream of its own and only its audio packets are kept.
//
// Starting a libvorbis stream is expensive (its psychoacoustic tables take
// far longer to build than a short unit takes to encode), so an encoder
// starts its stream once, in memory of its own, keeps a copy of that memory,
// and copies it back before each unit: every unit starts from exactly the
// state of a new stream, without paying for one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumi_tools {

// Settings of libvorbis beyond the quality, each left to the library's own
// choice for the quality when not set (NaN).
struct VorbisTuning {
    // Impulse-block bias in dB, -15 to 0 (OV_ECTL_IBLOCK_SET): the more
    // negative, the fewer short blocks the encoder takes for transients.
    // Short blocks cost the decoder more per sample than long ones.
    double impulse_bias = kUnset;
    // Lowpass in kHz, 2 to 99 (OV_ECTL_LOWPASS_SET).
    double lowpass_khz = kUnset;

    static constexpr double kUnset = __builtin_nan("");
    bool operator==(const VorbisTuning &) const = default;
};

class VorbisUnitEncoder {
   public:
    // Mono encoder at sample_rate and a Vorbis quality (-0.1 to 1). Every
    // audio packet must fit max_packet bytes (255 for the masked coding,
    // whose packet lengths are one byte; 65535 for the plain coding).
    explicit VorbisUnitEncoder(int sample_rate, float quality = 0.2f, int max_packet = 255,
                               VorbisTuning tuning = {});
    ~VorbisUnitEncoder();
    VorbisUnitEncoder(const VorbisUnitEncoder &) = delete;
    VorbisUnitEncoder &operator=(const VorbisUnitEncoder &) = delete;

    // Whether the encoder started; error() says why not, or why the last
    // encode() failed (a failed unit does not stop the encoder).
    bool ok() const { return started_; }
    const std::string &error() const { return error_; }

    // The identification, comment and set-up headers.
    const std::vector<std::vector<uint8_t>> &headers() const { return headers_; }

    // The audio packets of samples. Decoding them yields at least the input
    // length (the first packet only primes the decoder). False when the
    // library fails or a packet is longer than max_packet (error() says why).
    bool encode(const int16_t *samples, size_t n, std::vector<std::vector<uint8_t>> *packets);

   private:
    struct Fresh;
    bool configure(void *info);
    bool start_fresh();
    std::unique_ptr<Fresh> fresh_;
    bool started_ = false;
    int sample_rate_;
    float quality_;
    int max_packet_;
    VorbisTuning tuning_;
    std::string error_;
    std::vector<std::vector<uint8_t>> headers_;
};

// The audio record of a unit in coding 8 (frame table, 4 unread bytes,
// u16-length packets) or 12 (one length byte per packet, masked with the
// checksum as key), encoded with enc. False with *error on failure.
bool vorbis_unit_audio(VorbisUnitEncoder &enc, int coding, int32_t checksum,
                       const std::vector<uint16_t> &frame_ends, const std::vector<int16_t> &samples,
                       std::vector<uint8_t> *out, std::string *error = nullptr);

}  // namespace lumi_tools
