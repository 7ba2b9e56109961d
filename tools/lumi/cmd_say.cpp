// lumi say: speaks Icelandic text into a WAV file with the reference host.
#include <unistd.h>

#include <cerrno>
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
#include "tool_paths.h"
#include "wav_stream.h"

namespace {

// Standard input is read in pieces of at most this many bytes, each spoken
// as far as it goes as soon as it arrives.
constexpr size_t kReadBytes = 16 * 1024;

// The length of the longest prefix of `bytes` that does not end inside a
// UTF-8 sequence (the rest waits for the next piece).
size_t utf8_whole_prefix(const std::string &bytes) {
    // Counts the continuation bytes (10xxxxxx) at the end, up to three, since a sequence has at
    // most four bytes. The byte before them should be the lead, whose value tells how long the
    // sequence is meant to be.
    size_t n = bytes.size();
    size_t back = 0;
    while (back < 3 && back < n && (static_cast<unsigned char>(bytes[n - 1 - back]) & 0xC0) == 0x80)
        ++back;
    // No lead byte at all, or an empty string: everything is handed on, as waiting for more input
    // could not complete it.
    if (back == n) return n;
    const unsigned char lead = static_cast<unsigned char>(bytes[n - 1 - back]);
    const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // The sequence is cut off when it needs more bytes than are there. For E2 82 at the end, back
    // is 1 and 3 bytes are needed but 2 present, so both wait; once AC follows, all three go out.
    // Stray bytes that form no sequence are not held back.
    return need > back + 1 ? n - 1 - back : n;
}

// Loads the voice, opens the outputs, speaks by one of three routes (parsed SSML, plain text,
// standard input) and then reports. The trace and timing callbacks have to be in place before the
// first text is spoken, and the output files are finished before any statistics are printed. Most
// failures return at once; a failed synthesis is carried in ok to the end, so that the files are
// still closed properly.
int run_say(int argc, char **argv) {
    lumi_cli::options opts("lumi say", "[OPTIONS] [--] [TEXT...]",
                           "Speaks Icelandic text into a 16-bit mono WAV file.");
    std::string voxdir = lumi_tools::default_voice_dir();
    std::string out;  // none: standard output when it is not a terminal, else lumi.wav
    std::string marks_path;
    bool ssml = false, stats = false, quiet = false, plain_joins = false, whole_units = false;
    std::string trace_path;
    lumi_cli::text_encoding encoding;
    std::vector<std::string> text;
    opts.app()
        .add_option("--voice", voxdir,
                    "voice directory (default: the voice built beside lumi, or the\n"
                    "installed one)")
        ->type_name("DIR");
    opts.app()
        .add_option("-o,--output", out,
                    "output WAV file, or - for standard output (default: standard\n"
                    "output when it is not a terminal, else lumi.wav)")
        ->type_name("FILE");
    opts.app().add_flag("-q,--quiet", quiet, "no message saying where the audio went");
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
    opts.app().add_flag("--whole-units", whole_units,
                        "decode every chosen unit whole, as the database's decoder gives it "
                        "(the same audio, more work)");
    // The option counts in MB and the cache in bytes, hence the shift by 20 here and back again
    // when the budget is set.
    size_t cache_mb = lumi_host::UnitCache::kDefaultBytes >> 20;
    opts.app()
        .add_option("--unit-cache", cache_mb, "MB of decoded unit audio kept for reuse (0: none)")
        ->type_name("MB");
    opts.operands("TEXT", &text, "text to speak (default: standard input)");
    if (int code = opts.parse(argc, argv); code >= 0) return code;
    if (out.empty()) out = isatty(STDOUT_FILENO) ? "lumi.wav" : "-";
    const bool latin9 = encoding == lumi_cli::text_encoding::latin9;

    // Text on standard input is read as it arrives, SSML documents too.
    const bool stream_input = text.empty();
    const std::string input = stream_input ? std::string() : lumi_cli::operands_text(text);
    // Characters dropped are warned about; the rest is spoken.
    auto to_latin9 = [&](const std::string &s) { return opts.to_voice(s); };

    auto ssml_error = [](const lumi_host::SsmlError &err) {
        std::fprintf(stderr, "lumi say: SSML error at line %d, column %d: %s\n", err.line,
                     err.column, err.message.c_str());
    };
    std::vector<lumi_host::SsmlPiece> pieces;
    // A document given as operands is parsed whole before the voice is loaded and the output
    // opened, so a markup error leaves no audio behind. On standard input the text before the
    // error has already been spoken.
    if (ssml && !stream_input) {
        lumi_host::SsmlError err;
        // The parser is given UTF-8 whichever encoding the operands came in.
        std::string doc = latin9 ? latin9_to_utf8(input) : input;
        std::vector<std::string> warnings;
        if (!lumi_host::parse_ssml(doc, pieces, err, &warnings)) {
            ssml_error(err);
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
    synth.set_unit_cache_bytes(cache_mb << 20);
    lumi_host::SynthOptions synth_options;
    synth_options.plain_joins = plain_joins;
    synth_options.whole_units = whole_units;
    synth.set_options(synth_options);
    std::ofstream trace;
    if (!trace_path.empty()) {
        trace.open(trace_path);
        if (!trace) {
            std::fprintf(stderr, "lumi say: cannot write %s\n", trace_path.c_str());
            return lumi_cli::kExitFailure;
        }
        // Tracing is switched on only when a trace file was asked for and could be opened.
        synth.set_tracing(true);
    }
    int64_t written = 0;  // samples before the current sentence
    // Unit positions count from the start of their sentence, and first_sample moves them to their
    // place in the whole output: with 48000 samples before it, a start of 160 is written as 48160.
    // A unit without a join gets null, which a reader cannot mistake for a position.
    auto write_trace = [&](size_t first_sample) {
        written = static_cast<int64_t>(first_sample);
        if (!trace_path.empty()) {
            for (const lumi_host::TraceUnit &u : synth.take_trace()) {
                // The ordered type keeps the fields in the order given here. The diphone name is
                // converted because dump() throws on a string that is not valid UTF-8.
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

    lumi_tools::WavStream wav;
    // Opened after the voice, since the sample rate comes from it. A voice that fails to load
    // therefore leaves an existing output file untouched.
    if (!wav.open(out, synth.sample_rate())) {
        std::fprintf(stderr, "lumi say: cannot write %s: %s\n", out.c_str(), std::strerror(errno));
        return lumi_cli::kExitFailure;
    }
    // Each sentence's samples go out as soon as they are joined.
    auto sink = [&](std::span<const int16_t> samples) {
        wav.write(samples.data(), samples.size());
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
            // Rounds to a tenth of a millisecond, so 1.23456 is written as 1.2346.
            auto seconds = [](double t) { return std::round(t * 1e4) / 1e4; };
            nlohmann::ordered_json j;
            if (e.kind == lumi_host::TimedEvent::kWord) {
                j["type"] = "word";
                j["text"] = e.text;
                j["start"] = seconds(e.start);
                j["end"] = seconds(e.end);
                // The position is left out when the event has none, which a negative value marks.
                if (e.source_char >= 0) j["position"] = e.source_char;
            } else {
                j["type"] = "mark";
                j["name"] = e.text;
                j["time"] = seconds(e.start);
            }
            // With the replace handler, invalid UTF-8 in a word becomes a replacement character;
            // the default handler would throw in the middle of speaking.
            marks_file << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        });
    }
    speaker.set_audio_loader([](const std::string &src, int rate, std::vector<int16_t> &samples,
                                std::string &why) {
        return lumi_tools::read_recording(src, rate, samples, why);
    });
    bool ok = true;
    // Kept apart from ok because a markup error has a message of its own, with line and column,
    // and must not also be reported as a failed synthesis.
    bool ssml_failed = false;
    if (ssml && !stream_input) {
        ok = speaker.speak_ssml(pieces, to_latin9, sink);
    } else if (!stream_input) {
        ok = speaker.speak_text(to_latin9(input), sink);
    } else {
        // Each piece is spoken as far as it goes as soon as it arrives; an
        // SSML document sentence by sentence as its markup allows.
        std::vector<std::string> ssml_warnings;
        // Index of the first warning not yet printed. The list grows while the document is read,
        // and this keeps each warning from appearing twice.
        size_t warned = 0;
        lumi_host::SsmlReader reader(&ssml_warnings);
        auto take_ssml = [&] {
            for (; warned < ssml_warnings.size(); ++warned)
                std::fprintf(stderr, "lumi say: warning: %s\n", ssml_warnings[warned].c_str());
            speaker.ssml_take(reader);
        };
        if (ssml)
            speaker.ssml_begin(to_latin9, sink);
        else
            speaker.begin(sink);
        std::string pending;
        std::vector<char> buf(kReadBytes);
        for (;;) {
            // A plain read returns as soon as some bytes are there, so text from a pipe is spoken
            // without waiting for a full buffer. A call interrupted by a signal is simply
            // repeated.
            const ssize_t n = read(STDIN_FILENO, buf.data(), buf.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            if (ssml) {
                const std::string part(buf.data(), static_cast<size_t>(n));
                ssml_failed = !reader.feed(latin9 ? latin9_to_utf8(part) : part);
                // Taken before the fault is looked at, so that what the reader completed ahead of
                // the fault is still spoken.
                take_ssml();
                if (ssml_failed) break;
                continue;
            }
            pending.append(buf.data(), static_cast<size_t>(n));
            // In ISO-8859-15 every byte is a whole character, so nothing has to wait. In UTF-8 a
            // character cut by the end of a piece stays in pending, and the next read completes
            // it.
            const size_t whole = latin9 ? pending.size() : utf8_whole_prefix(pending);
            speaker.feed(to_latin9(pending.substr(0, whole)));
            pending.erase(0, whole);
        }
        if (ssml) {
            // A fault ends the document where it stands: what came before
            // it is spoken, and the command fails.
            if (!ssml_failed) ssml_failed = !reader.finish();
            // Finishing the reader can bring out more text or warnings, so they are collected once
            // more before the speaker is closed.
            take_ssml();
            // ssml_finish stands first in the condition so that it runs after a markup error too;
            // the other way round, the speaker would be left unfinished.
            ok = speaker.ssml_finish() && !ssml_failed;
            if (ssml_failed) ssml_error(reader.error());
        } else {
            // Bytes of a character that never got its end are still passed to the conversion
            // instead of being lost without notice.
            if (!pending.empty()) speaker.feed(to_latin9(pending));
            ok = speaker.finish();
        }
    }
    for (const std::string &w : speaker.warnings())
        std::fprintf(stderr, "lumi say: warning: %s\n", w.c_str());
    if (!speaker.error().empty())
        std::fprintf(stderr, "lumi say: %s\n", speaker.error().c_str());
    // The stream buffers its output, so a full disk may show only when the rest is flushed. The
    // trace file is closed and tested below for the same reason.
    if (marks_file.is_open() && !marks_file.flush()) {
        std::fprintf(stderr, "lumi say: writing %s failed\n", marks_path.c_str());
        return lumi_cli::kExitFailure;
    }
    if (trace.is_open()) {
        trace.close();
        if (!trace) {
            std::fprintf(stderr, "lumi say: writing %s failed\n", trace_path.c_str());
            return lumi_cli::kExitFailure;
        }
    }
    if (!wav.close()) {
        std::fprintf(stderr, "lumi say: writing %s failed\n", out.c_str());
        return lumi_cli::kExitFailure;
    }

    const lumi_host::SynthStats &st = speaker.stats();
    if (!st.missing.empty()) {
        std::fprintf(stderr,
                     "lumi say: warning: %zu diphones have no units and were filled with silence:",
                     st.missing.size());
        // At most 20 names are listed: with 23 missing, 20 are printed and " ..." follows, while
        // the count above stays 23.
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
        // Loading the voice and writing the file are not part of this sum. With 10 s of audio and
        // 0.5 s of work, the real-time factor is 20.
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
        const lumi_host::UnitCache &cache = synth.unit_cache();
        std::fprintf(stderr, "unit cache: %zu units asked, %zu hits (%.0f%%), %zu MB budget\n",
                     cache.lookups(), cache.hits(),
                     cache.lookups() ? 100.0 * cache.hits() / cache.lookups() : 0.0, cache_mb);
    }
    if (!ok && !ssml_failed)
        std::fprintf(stderr, "lumi say: synthesis failed: %s\n",
                     synth.last_error().empty() ? "see the messages above"
                                                : synth.last_error().c_str());
    // Nothing is said when the audio went to standard output, where there is no file to name.
    if (ok && !quiet && out != "-")
        std::fprintf(stderr, "lumi say: wrote %s (%.2f s of audio)\n", out.c_str(),
                     static_cast<double>(st.samples) / synth.sample_rate());
    // A failure here does not mean an empty output: samples are written as they are made, so the
    // file can hold the audio from before the fault.
    return ok ? lumi_cli::kExitOk : lumi_cli::kExitFailure;
}

const lumi_cli::Command kSay("say", "speak Icelandic text into a WAV file", run_say);

}  // namespace
