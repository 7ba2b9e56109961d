#include "wav_stream.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace lumi_tools {

namespace {

constexpr uint32_t kUnknownLength = 0xFFFFFFFFu;
constexpr size_t kHeaderBytes = 44;

void put32(std::string &s, uint32_t v) {
    for (int k = 0; k < 4; ++k) s.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}
void put16(std::string &s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}

}  // namespace

std::string wav_header(int rate, uint64_t data_bytes) {
    // Lengths that do not fit in 32 bits are given as unknown.
    const bool known = data_bytes <= kUnknownLength - (kHeaderBytes - 8);
    const uint32_t data = known ? static_cast<uint32_t>(data_bytes) : kUnknownLength;
    const uint32_t riff =
        known ? static_cast<uint32_t>(data_bytes + kHeaderBytes - 8) : kUnknownLength;
    std::string h = "RIFF";
    put32(h, riff);
    h += "WAVEfmt ";
    put32(h, 16);                               // format chunk size
    put16(h, 1);                                // PCM
    put16(h, 1);                                // mono
    put32(h, static_cast<uint32_t>(rate));      // samples per second
    put32(h, static_cast<uint32_t>(rate) * 2);  // bytes per second
    put16(h, 2);                                // bytes per frame
    put16(h, 16);                               // bits per sample
    h += "data";
    put32(h, data);
    return h;
}

WavStream::~WavStream() { close(); }

bool WavStream::open(const std::string &path, int rate) {
    rate_ = rate;
    if (path == "-") {
        file_ = stdout;
        own_ = false;
    } else {
        file_ = std::fopen(path.c_str(), "wb");
        own_ = true;
    }
    if (!file_) return false;
    // A pipe cannot seek back to the header: it gets the stream form.
    // The header is fixed up where it was written (standard output may
    // already hold bytes).
    const off_t at = lseek(fileno(file_), 0, SEEK_CUR);
    seekable_ = at >= 0;
    start_ = seekable_ ? static_cast<long>(at) : 0;
    const std::string h = wav_header(rate_, seekable_ ? 0 : UINT64_MAX);
    ok_ = std::fwrite(h.data(), 1, h.size(), file_) == h.size() && std::fflush(file_) == 0;
    return ok_;
}

bool WavStream::update_header() {
    if (!seekable_) return true;
    // Written in place on the descriptor, the stream's own position and
    // buffer untouched; everything written before it must be flushed first
    // (the lengths never claim data the file does not hold yet).
    const std::string h = wav_header(rate_, samples_ * 2);
    return pwrite(fileno(file_), h.data(), h.size(), static_cast<off_t>(start_)) ==
           static_cast<ssize_t>(h.size());
}

bool WavStream::write(const int16_t *samples, size_t count) {
    if (!file_) return false;
    if (count == 0) return ok_;
    // Little-endian bytes, whatever the machine: the samples as they are on
    // a little-endian one, else swapped through a buffer a slice at a time.
    if constexpr (std::endian::native == std::endian::little) {
        ok_ = ok_ && std::fwrite(samples, sizeof(int16_t), count, file_) == count;
    } else {
        unsigned char bytes[8192];
        for (size_t done = 0; ok_ && done < count;) {
            const size_t n = std::min(count - done, sizeof bytes / 2);
            for (size_t i = 0; i < n; ++i) {
                const uint16_t v = static_cast<uint16_t>(samples[done + i]);
                bytes[2 * i] = static_cast<unsigned char>(v & 0xFF);
                bytes[2 * i + 1] = static_cast<unsigned char>(v >> 8);
            }
            ok_ = std::fwrite(bytes, 1, 2 * n, file_) == 2 * n;
            done += n;
        }
    }
    samples_ += count;
    ok_ = ok_ && std::fflush(file_) == 0 && update_header();
    return ok_;
}

bool WavStream::close() {
    if (!file_) return ok_;
    ok_ = ok_ && std::fflush(file_) == 0 && update_header();
    if (own_) {
        ok_ = std::fclose(file_) == 0 && ok_;
    } else {
        ok_ = std::fflush(file_) == 0 && ok_;
    }
    file_ = nullptr;
    return ok_;
}

}  // namespace lumi_tools
