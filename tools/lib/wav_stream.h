// A 16-bit mono WAV written as its samples arrive, to a file or to standard
// output ("-"), pipes included. The header goes out first; when the output
// can seek, its lengths are fixed up as the data grows (so a file is a whole
// WAV after every write) and at the end. A pipe gets the lengths a stream of
// unknown length carries (0xFFFFFFFF): readers take the data to the end of
// the stream. libsndfile cannot write WAV to a pipe, so the 44-byte header
// is written here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace lumi_tools {

class WavStream {
   public:
    WavStream() = default;
    ~WavStream();
    WavStream(const WavStream &) = delete;
    WavStream &operator=(const WavStream &) = delete;

    // Opens `path` ("-": standard output) and writes the header. False with
    // errno set when the file cannot be opened or written.
    bool open(const std::string &path, int rate);
    // Appends samples and hands them to the output at once (flushed), then
    // fixes the header up when the output can seek.
    bool write(const int16_t *samples, size_t count);
    // Final header fix-up and close (standard output is flushed, not closed).
    bool close();

    bool seekable() const { return seekable_; }
    uint64_t samples() const { return samples_; }

   private:
    bool update_header();

    std::FILE *file_ = nullptr;
    bool own_ = false, seekable_ = false, ok_ = true;
    int rate_ = 0;
    long start_ = 0;  // where the header begins
    uint64_t samples_ = 0;
};

// The RIFF/WAVE header of a 16-bit mono stream: `data_bytes` of samples, or
// the stream form with unknown lengths when `data_bytes` is UINT64_MAX.
std::string wav_header(int rate, uint64_t data_bytes);

}  // namespace lumi_tools
