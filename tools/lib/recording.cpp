/*
 * Reads label files and audio, and writes WAV. Audio comes in through libsndfile, is averaged to
 * one channel and resampled by soxr to the wanted rate. Both libraries are reached through tables
 * of calls that may be null, so each user checks its table first. WAV for standard output is first
 * made in a MemoryFile and copied out once complete.
 */
#include "recording.h"

#include <sndfile.h>
#include <soxr.h>

#include "lazy_libs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace lumi_tools {

namespace {

// A growing file in memory behind libsndfile's virtual I/O.
struct MemoryFile {
    std::vector<unsigned char> bytes;
    sf_count_t pos = 0;

    static sf_count_t length(void *user) {
        return static_cast<sf_count_t>(static_cast<MemoryFile *>(user)->bytes.size());
    }
    static sf_count_t seek(sf_count_t offset, int whence, void *user) {
        auto *m = static_cast<MemoryFile *>(user);
        const sf_count_t base = whence == SEEK_SET   ? 0
                                : whence == SEEK_CUR ? m->pos
                                                     : static_cast<sf_count_t>(m->bytes.size());
        // Clamped at the start only; a position past the end is allowed, and write() then fills
        // the gap with zeros.
        m->pos = std::max<sf_count_t>(0, base + offset);
        return m->pos;
    }
    static sf_count_t read(void *ptr, sf_count_t count, void *user) {
        auto *m = static_cast<MemoryFile *>(user);
        // Negative when the position lies past the end; the clamp below turns that into a read of
        // 0 bytes.
        const sf_count_t left = static_cast<sf_count_t>(m->bytes.size()) - m->pos;
        const sf_count_t n = std::max<sf_count_t>(0, std::min(count, left));
        if (n > 0) std::memcpy(ptr, m->bytes.data() + m->pos, static_cast<size_t>(n));
        m->pos += n;
        return n;
    }
    static sf_count_t write(const void *ptr, sf_count_t count, void *user) {
        auto *m = static_cast<MemoryFile *>(user);
        // Grows only when the write passes the end, so going back to rewrite the header leaves the
        // audio after it in place.
        if (m->pos + count > static_cast<sf_count_t>(m->bytes.size()))
            m->bytes.resize(static_cast<size_t>(m->pos + count));
        std::memcpy(m->bytes.data() + m->pos, ptr, static_cast<size_t>(count));
        m->pos += count;
        return count;
    }
    static sf_count_t tell(void *user) { return static_cast<MemoryFile *>(user)->pos; }
};

}  // namespace

// On failure the labels read before the bad line stay in the vector.
bool read_labels(const std::string &path, std::vector<Label> &labels, std::string &error,
                 std::vector<std::string> *warnings) {
    labels.clear();
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::string line;
    int number = 0;
    // The end of the previous label, which is also the start of the current one.
    double last = 0.0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        std::istringstream fields(line);
        Label l;
        std::string cut, extra;
        double at = 0.0;
        bool good =
            static_cast<bool>(fields >> l.end >> l.phone) && std::isfinite(l.end) && l.end >= 0;
        if (good && fields >> cut) {
            // The whole field must be a number.
            std::istringstream c(cut);
            // Anything left after the number makes the line bad: "0.5x" reads 0.5 and then finds
            // "x".
            good = (c >> at) && !(c >> extra) && std::isfinite(at);
            l.cut = at;
        }
        if (!good || (fields >> extra)) {
            error = path + ":" + std::to_string(number) + ": expected \"END PHONE [CUT]\"";
            return false;
        }
        // Equal ends pass, so a label may have zero length.
        if (l.end < last) {
            error = path + ":" + std::to_string(number) + ": label ends before the previous one";
            return false;
        }
        // With a previous end of 0.20 and this end at 0.35, a cut at 0.30 stays while 0.20 or 0.40
        // is dropped. A label of zero length can't keep a cut. This is a warning, not a failure.
        if (l.cut && !(*l.cut > last && *l.cut < l.end)) {
            if (warnings) {
                std::ostringstream w;
                w << path << ":" << number << ": cut " << *l.cut << " is not inside \"" << l.phone
                  << "\" (" << last << " to " << l.end << "), cut at its centre";
                warnings->push_back(w.str());
            }
            l.cut.reset();
        }
        last = l.end;
        labels.push_back(l);
    }
    return true;
}

std::vector<int16_t> resample(const std::vector<int16_t> &in, int from, int to) {
    if (from == to || in.empty()) return in;
    // The expected length rounded up, with 16 samples to spare: 1000 samples from 44100 to 16000
    // give 363 + 16 = 379. The vector is cut to the count soxr reports afterwards.
    size_t out_len =
        static_cast<size_t>(std::ceil(static_cast<double>(in.size()) * to / from)) + 16;
    std::vector<int16_t> out(out_len);
    size_t done = 0;
    const SoxrCalls *soxr = soxr_calls();
    if (!soxr) return {};
    soxr_io_spec_t io = soxr->io_spec(SOXR_INT16_I, SOXR_INT16_I);
    // No dither: soxr seeds it afresh on every call, so the same recording
    // would resample to other samples each time and a voice built twice from
    // the same corpus would differ.
    io.flags |= SOXR_NO_DITHER;
    soxr_quality_spec_t q = soxr->quality_spec(SOXR_HQ, 0);
    soxr_error_t err = soxr->oneshot(from, to, 1, in.data(), in.size(), nullptr, out.data(),
                                     out.size(), &done, &io, &q, nullptr);
    // An empty result for non-empty input is the sign of failure, which read_recording tests for.
    if (err) return {};
    out.resize(done);
    return out;
}

bool read_recording(const std::string &path, int rate, std::vector<int16_t> &samples,
                    std::string &error) {
    const SndfileCalls *sf = sndfile_calls(&error);
    if (!sf) return false;
    // Zeroed because libsndfile expects format to be 0 when opening for reading.
    SF_INFO info{};
    SNDFILE *f = sf->open(path.c_str(), SFM_READ, &info);
    if (!f) {
        // A failed open leaves no handle, so the null argument asks for the library's last general
        // error.
        error = path + ": " + sf->strerror(nullptr);
        return false;
    }
    std::vector<int16_t> frames(static_cast<size_t>(info.frames) *
                                static_cast<size_t>(info.channels));
    sf_count_t got = sf->readf_short(f, frames.data(), info.frames);
    sf->close(f);
    // Sized by the frames actually read, which may be fewer than the header announced.
    std::vector<int16_t> mono(static_cast<size_t>(got));
    for (sf_count_t i = 0; i < got; ++i) {
        // Summed as int, since channels added as 16-bit values could overflow: 30000 + 30000 is
        // 60000, and the average 30000 fits again. The division rounds toward zero.
        int sum = 0;
        for (int c = 0; c < info.channels; ++c)
            sum += frames[static_cast<size_t>(i * info.channels + c)];
        mono[static_cast<size_t>(i)] = static_cast<int16_t>(sum / info.channels);
    }
    samples = resample(mono, info.samplerate, rate);
    if (samples.empty() && !mono.empty()) {
        error = path + ": resampling failed";
        return false;
    }
    return true;
}

bool write_wav(const std::string &path, const std::vector<int16_t> &samples, int rate,
               std::string &error) {
    const SndfileCalls *sf = sndfile_calls(&error);
    if (!sf) return false;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    const bool to_stdout = path == "-";
    // Must outlive f, as libsndfile calls back into it up to and including the close.
    MemoryFile memory;
    SF_VIRTUAL_IO io{MemoryFile::length, MemoryFile::seek, MemoryFile::read, MemoryFile::write,
                     MemoryFile::tell};
    SNDFILE *f = to_stdout ? sf->open_virtual(&io, SFM_WRITE, &info, &memory)
                           : sf->open(path.c_str(), SFM_WRITE, &info);
    const std::string name = to_stdout ? "standard output" : path;
    if (!f) {
        error = name + ": " + sf->strerror(nullptr);
        return false;
    }
    sf_count_t n = sf->write_short(f, samples.data(), static_cast<sf_count_t>(samples.size()));
    // Closing completes the header, so the bytes in memory are ready to copy out only after this.
    sf->close(f);
    if (n != static_cast<sf_count_t>(samples.size())) {
        error = name + ": short write";
        return false;
    }
    // The flush makes errors that stdio buffering would hide until exit show up here.
    if (to_stdout &&
        (std::fwrite(memory.bytes.data(), 1, memory.bytes.size(), stdout) != memory.bytes.size() ||
         std::fflush(stdout) != 0)) {
        error = name + ": write failed";
        return false;
    }
    return true;
}

}  // namespace lumi_tools
