// Recordings and their labels, for the voice builder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumi_tools {

struct Label {
    double end;         // seconds from the start of the recording
    std::string phone;  // a phone of the voice, "pau" for silence
    // Where units are cut inside this phone, in seconds from the start of the
    // recording; none: at the phone's centre.
    std::optional<double> cut = std::nullopt;
};

// Reads a label file: one "END PHONE [CUT]" line per phone (blank lines and
// lines starting with "#" skipped). Ends must not decrease. On failure returns
// false with a message naming the line. A cut that does not lie strictly
// inside its phone is dropped (the centre is used), with a warning naming the
// line added to *warnings when given.
bool read_labels(const std::string &path, std::vector<Label> &labels, std::string &error,
                 std::vector<std::string> *warnings = nullptr);

// Reads a WAV or FLAC file (any format libsndfile reads), mixes it to mono
// and resamples it to `rate`. On failure returns false with a message.
bool read_recording(const std::string &path, int rate, std::vector<int16_t> &samples,
                    std::string &error);

// Writes 16-bit mono WAV; the path "-" is standard output (a pipe too: the
// file is made in memory, since WAV puts its lengths in the header).
bool write_wav(const std::string &path, const std::vector<int16_t> &samples, int rate,
               std::string &error);

// Resamples 16-bit mono audio with soxr (high quality).
std::vector<int16_t> resample(const std::vector<int16_t> &in, int from, int to);

}  // namespace lumi_tools
