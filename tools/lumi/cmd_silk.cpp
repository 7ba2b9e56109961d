// lumi silk decode: decodes a SILK packet stream (int16 little-endian
// length, payload, repeated) to raw 16-bit little-endian samples.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "command.h"
#include "silk_stream.h"

namespace {

constexpr size_t kOutputBuffer = 64 * 1024;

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
                int v = 0;
                return CLI::detail::lexical_cast(hz, v) && v >= 8000 && v <= 48000
                           ? std::string()
                           : "output rate " + hz + " Hz is outside 8000 to 48000";
            },
            ""));
    auto *key_opt = app.add_option("--key", key, "mask key (the database checksum) of masked input")
                        ->type_name("N");
    app.add_option("--frames", frames_path, "write one TAB-separated row per decode call")
        ->type_name("FILE");
    app.add_option("IN", in_path, "coded stream")->type_name("")->required();
    app.add_option("OUT", out_path, "raw samples")->type_name("")->required();
    if (int code = opts.parse(argc, argv); code >= 0) return code;
    if (*key_opt && (key < INT32_MIN || key > UINT32_MAX))
        return opts.usage_error("--key must fit in 32 bits");

    std::ifstream in(in_path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "lumi silk decode: cannot read %s\n", in_path.c_str());
        return lumi_cli::kExitFailure;
    }
    // Read in blocks, not byte by byte.
    std::vector<uint8_t> stream;
    for (char block[65536]; in.read(block, sizeof block) || in.gcount() > 0;)
        stream.insert(stream.end(), block, block + in.gcount());
    const bool rate_ok = rate >= 8000 && rate <= 48000;
    const int32_t key32 = static_cast<int32_t>(static_cast<uint32_t>(key));
    // The samples go out as they are decoded, in writes of kOutputBuffer bytes;
    // "-" is standard output.
    const bool to_stdout = out_path == "-";
    std::FILE *out = to_stdout ? stdout : std::fopen(out_path.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "lumi silk decode: cannot write %s\n", out_path.c_str());
        return lumi_cli::kExitFailure;
    }
    bool write_ok = true;
    std::vector<unsigned char> bytes;  // filled up to kOutputBuffer, then written
    bytes.reserve(kOutputBuffer + 8192);
    auto flush = [&] {
        write_ok = write_ok && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        bytes.clear();
    };
    // Decoding stops at the first refused frame; at a refused output rate
    // every packet is still run through the decoder, as it decodes each frame.
    const auto res = lumi_tools::silk_decode_stream(
        stream, rate, rate_ok, *key_opt ? &key32 : nullptr, [&](const int16_t *s, int n) {
            const size_t at = bytes.size();
            bytes.resize(at + 2 * static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                const uint16_t v = static_cast<uint16_t>(s[i]);
                bytes[at + 2 * i] = static_cast<unsigned char>(v & 0xFF);
                bytes[at + 2 * i + 1] = static_cast<unsigned char>(v >> 8);
            }
            if (bytes.size() >= kOutputBuffer) flush();
        });
    flush();
    write_ok = (to_stdout ? std::fflush(out) == 0 : std::fclose(out) == 0) && write_ok;
    if (!write_ok) {
        std::fprintf(stderr, "lumi silk decode: cannot write %s\n", out_path.c_str());
        return lumi_cli::kExitFailure;
    }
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
    for (const auto &row : res.rows) {
        if (row.result != 0) {
            std::fprintf(stderr, "lumi silk decode: packet %d: decoder result %d\n", row.packet,
                         row.result);
            return lumi_cli::kExitFailure;
        }
    }
    return lumi_cli::kExitOk;
}

const lumi_cli::Command silk_decode_cmd("silk decode", "decode a SILK packet stream to raw samples",
                                        run_silk_decode);

}  // namespace
