// lumi say: speaks Icelandic text into a WAV file with the reference host.
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "host/speaker.h"
#include "host/ssml.h"
#include "host/synth.h"
#include "latin9.h"
#include "recording.h"

namespace {

// Collects a whole WAV file in memory, for standard output when it is a
// pipe (WAV needs its lengths in the header, so a pipe gets the file at the end).
struct MemoryFile {
    std::vector<unsigned char> bytes;
    sf_count_t pos = 0;
};

sf_count_t mem_length(void *user) {
    return static_cast<sf_count_t>(static_cast<MemoryFile *>(user)->bytes.size());
}
sf_count_t mem_seek(sf_count_t offset, int whence, void *user) {
    auto *m = static_cast<MemoryFile *>(user);
    sf_count_t base = whence == SEEK_SET   ? 0
                      : whence == SEEK_CUR ? m->pos
                                           : static_cast<sf_count_t>(m->bytes.size());
    m->pos = std::max<sf_count_t>(0, base + offset);
    return m->pos;
}
sf_count_t mem_read(void *ptr, sf_count_t count, void *user) {
    auto *m = static_cast<MemoryFile *>(user);
    sf_count_t n = std::max<sf_count_t>(
        0, std::min<sf_count_t>(count, static_cast<sf_count_t>(m->bytes.size()) - m->pos));
    std::memcpy(ptr, m->bytes.data() + m->pos, static_cast<size_t>(n));
    m->pos += n;
    return n;
}
sf_count_t mem_write(const void *ptr, sf_count_t count, void *user) {
    auto *m = static_cast<MemoryFile *>(user);
    if (m->pos + count > static_cast<sf_count_t>(m->bytes.size()))
        m->bytes.resize(static_cast<size_t>(m->pos + count));
    std::memcpy(m->bytes.data() + m->pos, ptr, static_cast<size_t>(count));
    m->pos += count;
    return count;
}
sf_count_t mem_tell(void *user) { return static_cast<MemoryFile *>(user)->pos; }

std::string default_voice_dir(const char *argv0) {
    // The default voice is built beside the lumi binary: build/voice.
    std::string self = argv0;
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) self.assign(buf, static_cast<size_t>(n));
    size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/voice";
}

int run_say(int argc, char **argv) {
    lumi_cli::options opts("lumi say", "[OPTIONS] [--] [TEXT...]",
                           "Speaks Icelandic text into a 16-bit mono WAV file.");
    std::string voxdir = default_voice_dir(argv[0]);
    std::string out = "lumi.wav";
    std::string marks_path;
    bool ssml = false, stats = false, plain_joins = false;
    std::string trace_path;
    lumi_cli::text_encoding encoding;
    std::vector<std::string> text;
    opts.app()
        .add_option("--voice", voxdir, "voice directory (default: the voice built beside lumi)")
        ->type_name("DIR");
    opts.app()
        .add_option("-o,--output", out, "output WAV file, or - for standard output")
        ->type_name("FILE");
    opts.app().add_flag("--ssml", ssml, "the text is an SSML <speak> document");
    opts.app()
        .add_option("--marks", marks_path,
                    "write the time of every word and <mark> to FILE (JSON Lines)")
        ->type_name("FILE");
    opts.encoding(&encoding, "utf-8 (default) or iso-8859-15");
    opts.app().add_flag("--stats", stats, "print timing and search figures on standard error");
    opts.app()
        .add_option("--trace", trace_path,
                    "write one JSON line per placed unit (docs/host.md) to FILE")
        ->type_name("FILE");
    opts.app().add_flag("--plain-joins", plain_joins,
                        "join units as recorded, cut at pitch marks with short fades, "
                        "without bringing them to the predicted prosody");
    opts.operands("TEXT", &text, "text to speak (default: standard input)");
    // The options may follow the text: lumi say "Góðan daginn." -o godan.wav
    opts.options_anywhere();
    if (int code = opts.parse(argc, argv); code >= 0) return code;
    const bool latin9 = encoding == lumi_cli::text_encoding::latin9;

    const std::string input = lumi_cli::operands_text(text);
    // Characters dropped are warned about; the rest is spoken.
    auto to_latin9 = [&](const std::string &s) { return opts.to_voice(s); };

    std::vector<lumi_host::SsmlPiece> pieces;
    if (ssml) {
        lumi_host::SsmlError err;
        std::string doc = latin9 ? latin9_to_utf8(input) : input;
        std::vector<std::string> warnings;
        if (!lumi_host::parse_ssml(doc, pieces, err, &warnings)) {
            std::fprintf(stderr, "lumi say: SSML error at line %d, column %d: %s\n", err.line,
                         err.column, err.message.c_str());
            return lumi_cli::kExitFailure;
        }
        for (const std::string &w : warnings)
            std::fprintf(stderr, "lumi say: warning: %s\n", w.c_str());
    }

    auto t0 = std::chrono::steady_clock::now();
    lumi_host::Synthesizer synth;
    std::string error;
    if (!synth.open(voxdir.c_str(), error)) {
        std::fprintf(stderr, "lumi say: %s (voice directory %s)\n", error.c_str(), voxdir.c_str());
        return lumi_cli::kExitFailure;
    }
    lumi_host::SynthOptions synth_options;
    synth_options.plain_joins = plain_joins;
    synth.set_options(synth_options);
    std::ofstream trace;
    if (!trace_path.empty()) {
        trace.open(trace_path);
        if (!trace) {
            std::fprintf(stderr, "lumi say: cannot write %s\n", trace_path.c_str());
            return lumi_cli::kExitFailure;
        }
        synth.set_tracing(true);
    }
    int64_t written = 0;  // samples before the current sentence
    auto write_trace = [&](size_t first_sample) {
        written = static_cast<int64_t>(first_sample);
        if (!trace_path.empty()) {
            for (const lumi_host::TraceUnit &u : synth.take_trace()) {
                nlohmann::ordered_json j{{"unit", u.unit},
                                 {"diphone", latin9_to_utf8(u.diphone)},
                                 {"start", written + u.start},
                                 {"end", written + u.end},
                                 {"join", u.join < 0 ? nlohmann::ordered_json(nullptr)
                                                     : nlohmann::ordered_json(written + u.join)},
                                 {"consecutive", u.consecutive},
                                 {"fade", u.fade}};
                trace << j.dump() << '\n';
            }
        }
    };
    const double load_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    SF_INFO info{};
    info.samplerate = synth.sample_rate();
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    MemoryFile memory;
    SF_VIRTUAL_IO vio{mem_length, mem_seek, mem_read, mem_write, mem_tell};
    const bool to_stdout = out == "-";
    const bool stdout_seekable = to_stdout && lseek(STDOUT_FILENO, 0, SEEK_CUR) >= 0;
    SNDFILE *wav = nullptr;
    if (!to_stdout)
        wav = sf_open(out.c_str(), SFM_WRITE, &info);
    else if (stdout_seekable)
        wav = sf_open_fd(STDOUT_FILENO, SFM_WRITE, &info, 0);
    else
        wav = sf_open_virtual(&vio, SFM_WRITE, &info, &memory);
    if (!wav) {
        std::fprintf(stderr, "lumi say: cannot write %s: %s\n", out.c_str(), sf_strerror(nullptr));
        return lumi_cli::kExitFailure;
    }
    bool write_ok = true;
    auto sink = [&](const std::vector<int16_t> &samples) {
        if (samples.empty()) return;
        if (sf_write_short(wav, samples.data(), static_cast<sf_count_t>(samples.size())) !=
            static_cast<sf_count_t>(samples.size()))
            write_ok = false;
        // The header follows each sentence, so the file is a whole WAV as it
        // grows (no fsync: readers see written bytes without one).
        sf_command(wav, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    };
    lumi_host::Speaker speaker(synth);
    // Each sentence's units where the sentence starts in the output (SSML
    // holds a sentence back until it knows whether a break replaces its pause).
    speaker.set_sentence_done(write_trace);
    std::ofstream marks_file;
    if (!marks_path.empty()) {
        marks_file.open(marks_path);
        if (!marks_file) {
            std::fprintf(stderr, "lumi say: cannot write %s\n", marks_path.c_str());
            return lumi_cli::kExitFailure;
        }
        speaker.set_timing_sink([&](const lumi_host::TimedEvent &e) {
            auto seconds = [](double t) { return std::round(t * 1e4) / 1e4; };
            nlohmann::ordered_json j;
            if (e.kind == lumi_host::TimedEvent::kWord) {
                j["type"] = "word";
                j["text"] = e.text;
                j["start"] = seconds(e.start);
                j["end"] = seconds(e.end);
                if (e.source_char >= 0) j["position"] = e.source_char;
            } else {
                j["type"] = "mark";
                j["name"] = e.text;
                j["time"] = seconds(e.start);
            }
            marks_file << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        });
    }
    speaker.set_audio_loader([](const std::string &src, int rate, std::vector<int16_t> &samples,
                                std::string &why) {
        return lumi_tools::read_recording(src, rate, samples, why);
    });
    bool ok = ssml ? speaker.speak_ssml(pieces, to_latin9, sink)
                   : speaker.speak_text(to_latin9(input), sink);
    sf_close(wav);
    for (const std::string &w : speaker.warnings())
        std::fprintf(stderr, "lumi say: warning: %s\n", w.c_str());
    if (!speaker.error().empty())
        std::fprintf(stderr, "lumi say: %s\n", speaker.error().c_str());
    if (marks_file.is_open() && !marks_file.flush()) {
        std::fprintf(stderr, "lumi say: writing %s failed\n", marks_path.c_str());
        return lumi_cli::kExitFailure;
    }
    if (to_stdout && !stdout_seekable)
        write_ok = write_ok &&
                   std::fwrite(memory.bytes.data(), 1, memory.bytes.size(), stdout) ==
                       memory.bytes.size() &&
                   std::fflush(stdout) == 0;
    if (trace.is_open()) {
        trace.close();
        if (!trace) {
            std::fprintf(stderr, "lumi say: writing %s failed\n", trace_path.c_str());
            return lumi_cli::kExitFailure;
        }
    }
    if (!write_ok) {
        std::fprintf(stderr, "lumi say: writing %s failed\n", out.c_str());
        return lumi_cli::kExitFailure;
    }

    const lumi_host::SynthStats &st = speaker.stats();
    if (!st.missing.empty()) {
        std::fprintf(stderr,
                     "lumi say: warning: %zu diphones have no units and were filled with silence:",
                     st.missing.size());
        for (size_t i = 0; i < st.missing.size() && i < 20; ++i)
            std::fprintf(stderr, " %s", st.missing[i].c_str());
        std::fprintf(stderr, st.missing.size() > 20 ? " ...\n" : "\n");
    }
    if (st.undecodable)
        std::fprintf(
            stderr,
            "lumi say: warning: %zu units could not be decoded and were replaced by silence\n",
            st.undecodable);
    if (stats) {
        const double audio = static_cast<double>(st.samples) / synth.sample_rate();
        const double work = st.analysis_seconds + st.search_seconds + st.audio_seconds;
        std::fprintf(
            stderr,
            "audio %.3f s; voice load %.4f s; text analysis and graph %.4f s, search %.4f s, "
            "unit audio %.4f s; real-time factor %.1f (audio seconds per second of work)\n"
            "targets %zu, graph nodes %zu, joins %zu (consecutive in the recordings %zu), "
            "mean join cost %.1f, boundary marks %zu\n",
            audio, load_seconds, st.analysis_seconds, st.search_seconds, st.audio_seconds,
            work > 0 ? audio / work : 0.0, st.targets, st.nodes, st.joins, st.consecutive_joins,
            st.joins ? static_cast<double>(st.join_cost) / st.joins : 0.0, st.boundary_marks);
    }
    return ok ? lumi_cli::kExitOk : lumi_cli::kExitFailure;
}

const lumi_cli::Command kSay("say", "speak Icelandic text into a WAV file", run_say);

}  // namespace
