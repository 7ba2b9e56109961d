// lumi silk decode: decodes a SILK packet stream (int16 little-endian
// length, payload, repeated) to raw 16-bit little-endian samples.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "audio/silk/decoder.h"
#include "command.h"
#include "silk_stream.h"

namespace {

// Samples are written in blocks of this many (64 kB).
constexpr size_t kOutputSamples = 32 * 1024;

// Reads a whole file in one read where its size is known.
bool read_whole(const std::string &path, std::vector<uint8_t> &bytes) {
    // The descriptor is opened close-on-exec, and from here on the function leaves only through
    // the close below, so no path loses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // The size is only a hint. A file of 1000 bytes reserves 1001, so the first read can take all
    // 1000 and the second, with room left, returns 0 and ends the loop. Pipes and other special
    // files have no useful size and go through the growth step instead.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        bytes.reserve(static_cast<size_t>(st.st_size) + 1);  // room to see the end
    bool ok = true;
    for (;;) {
        // A read of zero bytes would look like the end of the file, so there must be room before
        // every read. Growth starts at 65536 bytes and then doubles.
        if (bytes.size() == bytes.capacity()) bytes.reserve(std::max<size_t>(2 * bytes.size(), 65536));
        const size_t at = bytes.size();
        // The vector is stretched over its whole capacity so that read can write into it, and is
        // cut back to the bytes that really arrived after the call.
        bytes.resize(bytes.capacity());
        const ssize_t n = ::read(fd, bytes.data() + at, bytes.size() - at);
        // An interrupted read delivered nothing. The size goes back to what it was, otherwise the
        // unread tail would count as data on the next pass.
        if (n < 0 && errno == EINTR) {
            bytes.resize(at);
            continue;
        }
        // A failed read adds nothing, but the bytes read earlier stay in the vector, so a caller
        // must look at the result before using them.
        bytes.resize(at + (n > 0 ? static_cast<size_t>(n) : 0));
        if (n <= 0) {
            ok = n == 0;
            break;
        }
    }
    ::close(fd);
    return ok;
}

// Reads all of IN first, then decodes it packet by packet, passing samples through one buffer to
// OUT. Failures after that are reported in a fixed order: writing OUT, writing the rows, a cut-off
// stream, then a refused packet.
int run_silk_decode(int argc, char **argv) {
    lumi_cli::options opts("lumi silk decode", "--rate HZ IN.bit OUT.pcm [--key N] [--frames FILE]",
                           "Decode a SILK packet stream to raw 16-bit little-endian samples\n"
                           "(OUT.pcm \"-\": standard output)");
    int rate = 0;
    std::string in_path, out_path, frames_path;
    int64_t key = 0;
    CLI::App &app = opts.app();
    app.add_option("--rate", rate, "output rate in Hz (8000 to 48000)")
        ->type_name("HZ")
        ->required()
        ->check(CLI::Validator(
            [](std::string &hz) {
                // A CLI11 validator accepts by returning an empty string, and any other string is
                // the error shown. Text that is no integer fails the cast and gets the same
                // message as a number out of range.
                int v = 0;
                return CLI::detail::lexical_cast(hz, v) && v >= 8000 && v <= 48000
                           ? std::string()
                           : "output rate " + hz + " Hz is outside 8000 to 48000";
            },
            ""));
    // The option pointer is kept because the value alone cannot tell a missing key from --key 0.
    auto *key_opt = app.add_option("--key", key, "mask key (the database checksum) of masked input")
                        ->type_name("N");
    app.add_option("--frames", frames_path, "write one TAB-separated row per decode call")
        ->type_name("FILE");
    app.add_option("IN", in_path, "coded stream")->type_name("")->required();
    app.add_option("OUT", out_path, "raw samples")->type_name("")->required();
    // A result of 0 or more is the exit code to leave with; a negative one means carry on.
    if (int code = opts.parse(argc, argv); code >= 0) return code;
    // Both the signed and the unsigned spelling of a 32-bit key are accepted, hence the 64-bit
    // variable and the uneven limits.
    if (*key_opt && (key < INT32_MIN || key > UINT32_MAX))
        return opts.usage_error("--key must fit in 32 bits");

    std::vector<uint8_t> stream;
    if (!read_whole(in_path, stream)) {
        std::fprintf(stderr, "lumi silk decode: cannot read %s\n", in_path.c_str());
        return lumi_cli::kExitFailure;
    }
    const bool rate_ok = rate >= 8000 && rate <= 48000;
    // Going through uint32_t keeps the low 32 bits, so --key -1 and --key 4294967295 give the same
    // key.
    const int32_t key32 = static_cast<int32_t>(static_cast<uint32_t>(key));
    // The samples go out as they are decoded, in writes of kOutputSamples samples;
    // "-" is standard output.
    const bool to_stdout = out_path == "-";
    // OUT is opened only after IN has been read, so an unreadable input does not empty an existing
    // output file.
    std::FILE *out = to_stdout ? stdout : std::fopen(out_path.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "lumi silk decode: cannot write %s\n", out_path.c_str());
        return lumi_cli::kExitFailure;
    }
    bool write_ok = true;
    std::vector<int16_t> samples;  // filled up to kOutputSamples, then written
    // Before an append the buffer holds fewer than kOutputSamples samples, so with this much room
    // it does not reallocate as long as one append stays within kMaxFrameOut.
    samples.reserve(kOutputSamples + lumi::silk::kMaxFrameOut);
    std::vector<unsigned char> swapped;  // big-endian machines: the bytes in order
    // Once a write has failed, the && below skips further writes, but the buffer is still cleared,
    // so it does not grow while decoding goes on.
    auto flush = [&] {
        const unsigned char *bytes = reinterpret_cast<const unsigned char *>(samples.data());
        if constexpr (std::endian::native != std::endian::little) {
            swapped.resize(2 * samples.size());
            for (size_t i = 0; i < samples.size(); ++i) {
                // The sample is made unsigned before it is split: -2 becomes 0xFFFE and goes out
                // as FE, then FF.
                const uint16_t v = static_cast<uint16_t>(samples[i]);
                swapped[2 * i] = static_cast<unsigned char>(v & 0xFF);
                swapped[2 * i + 1] = static_cast<unsigned char>(v >> 8);
            }
            bytes = swapped.data();
        }
        const size_t n = 2 * samples.size();
        write_ok = write_ok && std::fwrite(bytes, 1, n, out) == n;
        samples.clear();
    };
    // Decoding stops at the first refused frame; at a refused output rate
    // every packet is still run through the decoder, as it decodes each frame.
    // Per-call rows are kept only for --frames.
    const auto res = lumi_tools::silk_decode_stream(
        stream, rate, rate_ok, *key_opt ? &key32 : nullptr,
        [&](const int16_t *s, int n) {
            samples.insert(samples.end(), s, s + n);
            if (samples.size() >= kOutputSamples) flush();
        },
        !frames_path.empty());
    // Writes the last, partly filled block. With nothing left it asks for 0 bytes, gets 0 and
    // leaves write_ok as it was.
    flush();
    // The flush or close stands left of the && so that it runs even after a failed write. Buffered
    // data may only fail here, so its result counts too. Standard output is flushed but stays
    // open.
    write_ok = (to_stdout ? std::fflush(out) == 0 : std::fclose(out) == 0) && write_ok;
    if (!write_ok) {
        std::fprintf(stderr, "lumi silk decode: cannot write %s\n", out_path.c_str());
        return lumi_cli::kExitFailure;
    }
    // The rows are written before the stream errors are looked at, so a stream that fails to
    // decode still leaves its rows for inspection.
    if (!frames_path.empty()) {
        std::ofstream f(frames_path, std::ios::binary);
        f << lumi_tools::silk_rows_tsv(res.rows);
        if (!f) {
            std::fprintf(stderr, "lumi silk decode: cannot write %s\n", frames_path.c_str());
            return lumi_cli::kExitFailure;
        }
    }
    if (res.truncated) {
        std::fprintf(stderr, "lumi silk decode: %s ends inside a packet\n", in_path.c_str());
        return lumi_cli::kExitFailure;
    }
    // A negative error_packet means that no packet was refused. The samples decoded before an
    // error stay in OUT although the exit code is a failure.
    if (res.error_packet >= 0) {
        std::fprintf(stderr, "lumi silk decode: packet %d: decoder result %d\n", res.error_packet,
                     res.error_result);
        return lumi_cli::kExitFailure;
    }
    return lumi_cli::kExitOk;
}

const lumi_cli::Command silk_decode_cmd("silk decode", "decode a SILK packet stream to raw samples",
                                        run_silk_decode);

}  // namespace
