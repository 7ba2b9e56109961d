// lumi say on bad input, run as a child process on a small built voice:
// empty and punctuation-only text, a megabyte of input, bytes that are not
// UTF-8, a missing voice, damaged databases, malformed SSML, WAV to a pipe
// (streamed: the first sentence arrives before the rest is sent) and text
// that begins with "-".
#include <fcntl.h>
#include <poll.h>
#include <csignal>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/small_voice.h"
#include "support/voxdb_fixtures.h"

namespace fs = std::filesystem;

namespace {

struct SayRun {
    int exit_code = -1;  // -1 when the child died of a signal
    int signal = 0;
    std::string out, err;
    long peak_kb = 0;  // the child's peak resident memory
};

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs `lumi say ARGS` with `input` on standard input; standard output and
// error go to files.
SayRun say(const std::vector<std::string> &args, const std::string &input = "") {
    static const std::string dir = lumi_test::temp_dir("say_runs");
    const std::string in = dir + "/in", out = dir + "/out", err = dir + "/err";
    std::ofstream(in, std::ios::binary) << input;
    std::vector<std::string> argv = {LUMI_BINARY_DIR "/lumi", "say"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char *> cargv;
    for (std::string &a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    SayRun r;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(open(in.c_str(), O_RDONLY), 0);
        dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        execv(cargv[0], cargv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    r.peak_kb = usage.ru_maxrss;
    r.out = read_file(out);
    r.err = read_file(err);
    return r;
}

// A WAV file's format and samples, read with libsndfile.
struct Wav {
    bool ok = false;
    SF_INFO info{};
    std::vector<int16_t> samples;
};

Wav read_wav(const std::string &path) {
    Wav w;
    SNDFILE *f = sf_open(path.c_str(), SFM_READ, &w.info);
    if (!f) return w;
    w.samples.resize(static_cast<size_t>(w.info.frames));
    w.ok = sf_read_short(f, w.samples.data(), w.info.frames) == w.info.frames &&
           w.info.channels == 1 && w.info.samplerate == 22050 &&
           w.info.format == (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    sf_close(f);
    return w;
}

const std::string &small_voice_dir() { return lumi_test::small_voice(); }

std::string wav_path(const std::string &name) {
    static const std::string dir = lumi_test::temp_dir("say_wavs");
    return dir + "/" + name + ".wav";
}

// Says `text` (as arguments) into a WAV file and reads it back.
Wav say_text(const std::string &text, SayRun *run = nullptr) {
    const std::string path = wav_path("text");
    SayRun r = say({"--voice", small_voice_dir(), "-o", path, "--", text});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    if (run) *run = r;
    return read_wav(path);
}

bool sanitizer_report(const std::string &err) {
    return err.find("AddressSanitizer") != std::string::npos || err.find("runtime error") != std::string::npos;
}

}  // namespace

TEST(CmdSay, NothingToSayStillGivesAValidWav) {
    struct Case {
        std::vector<std::string> text;  // arguments; none: standard input
        std::string input;
    };
    for (const Case &c : {Case{{""}, ""}, Case{{}, ""}, Case{{}, " \n\t "}, Case{{"...!?", ",;:"}, ""}}) {
        SCOPED_TRACE(c.text.empty() ? "stdin '" + c.input + "'" : c.text[0]);
        std::vector<std::string> args = {"--voice", small_voice_dir(), "-o", wav_path("nothing"), "--"};
        args.insert(args.end(), c.text.begin(), c.text.end());
        SayRun r = say(args, c.input);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(read_wav(wav_path("nothing")).ok);
    }
    SayRun r = say({"--voice", small_voice_dir(), "-o", wav_path("empty"), ""});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    Wav w = read_wav(wav_path("empty"));
    EXPECT_TRUE(w.ok);
    EXPECT_EQ(w.info.frames, 0);
}

TEST(CmdSay, BytesThatAreNotUtf8AreDroppedWithAWarning) {
    const Wav clean = say_text("Kona fer heim.");
    ASSERT_TRUE(clean.ok);
    SayRun r = say({"--voice", small_voice_dir(), "-o", wav_path("bad_utf8")}, "Kona \xff\xc3 fer heim.\x80");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("warning: input is not UTF-8 (dropped 3 bytes"), std::string::npos) << r.err;
    const Wav w = read_wav(wav_path("bad_utf8"));
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.samples, clean.samples);
}

TEST(CmdSay, MegabyteOfInputStreamsInBoundedMemory) {
    // Twenty sentences spread over a megabyte of blank lines and spaces: the
    // whole input is read, each sentence said on its own, and the memory
    // needed stays that of a short text.
    const std::string sentence = "Kona fer heim.";
    SayRun small;
    const Wav one = say_text(sentence, &small);
    ASSERT_TRUE(one.ok);
    std::string input;
    for (int k = 0; k < 20; ++k) input += sentence + std::string(50000, k % 2 ? ' ' : '\n');
    ASSERT_GT(input.size(), 1000000u);
    SayRun r = say({"--voice", small_voice_dir(), "-o", wav_path("megabyte")}, input);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Wav w = read_wav(wav_path("megabyte"));
    ASSERT_TRUE(w.ok);
    ASSERT_EQ(w.samples.size(), 20 * one.samples.size());
    EXPECT_TRUE(std::equal(one.samples.begin(), one.samples.end(), w.samples.end() - one.samples.size()));
    EXPECT_LT(r.peak_kb, small.peak_kb + 64 * 1024) << "peak " << r.peak_kb << " kB, short text " << small.peak_kb;
}

TEST(CmdSay, MissingVoiceIsTheLoadersError) {
    const std::string empty = lumi_test::temp_dir("no_voice");
    for (const std::string &dir : {empty + "/absent", empty}) {
        SCOPED_TRACE(dir);
        SayRun r = say({"--voice", dir, "-o", wav_path("none"), "Halló."});
        EXPECT_EQ(r.exit_code, 1);
        // A path that is no directory is taken as the database file itself.
        const std::string tried = dir == empty ? lumi_test::voice_db_path(dir) : dir;
        EXPECT_NE(r.err.find("**Error: cannot open or incorrect file `" + tried + "'"), std::string::npos) << r.err;
    }
}

TEST(CmdSay, DamagedDatabaseIsRefusedOrSaidWithoutCrashing) {
    for (lumi_tools::Coding coding : {lumi_tools::Coding::kRaw, lumi_tools::Coding::kVorbis,
                                      lumi_tools::Coding::kMaskedVorbis}) {
        const std::string good = lumi_test::voice_db_path(lumi_test::small_voice(coding));
        const std::string bytes = read_file(good);
        ASSERT_GT(bytes.size(), 4096u);
        const std::string dir = lumi_test::temp_dir("damaged");
        const std::string db = lumi_test::voice_db_path(dir);
        fs::create_directories(fs::path(db).parent_path());
        auto run = [&](const std::string &damaged, const std::string &what) {
            SCOPED_TRACE(std::string(lumi_tools::coding_name(coding)) + ": " + what);
            std::ofstream(db, std::ios::binary | std::ios::trunc) << damaged;
            SayRun r = say({"--voice", dir, "-o", wav_path("damaged"), "Góðan daginn. Sólin skín á fjöllin."});
            EXPECT_EQ(r.signal, 0);
            EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 1) << r.exit_code << "\n" << r.err;
            EXPECT_FALSE(sanitizer_report(r.err)) << r.err;
            return r;
        };
        // Cut short: the loader refuses the file.
        for (size_t size : {size_t{0}, size_t{100}, bytes.size() / 2, bytes.size() - 1}) {
            SayRun r = run(bytes.substr(0, size), "truncated to " + std::to_string(size));
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_NE(r.err.find("**Error: "), std::string::npos) << r.err;
        }
        // Bytes overwritten anywhere: refused, or said with whatever the
        // damaged units hold.
        std::mt19937 rng(7);
        for (int trial = 0; trial < 6; ++trial) {
            std::string damaged = bytes;
            for (int k = 0; k < 40; ++k) {
                const size_t at = rng() % (damaged.size() - 64);
                for (size_t i = 0, n = 1 + rng() % 64; i < n; ++i) damaged[at + i] = static_cast<char>(rng());
            }
            run(damaged, "overwritten, trial " + std::to_string(trial));
        }
    }
}

TEST(CmdSay, MalformedSsmlNamesLineAndColumn) {
    struct Case {
        const char *document;
        const char *where;
    };
    for (const Case &c : {Case{"<speak>Halló <s>heimur</speak>", "line 1, column 25"},
                          Case{"<speak>\nHalló\n<break time=\"1s\">\n</speak>", "line 4, column 3"},
                          Case{"<speak>Halló", "line 1, column 13"},
                          Case{"Halló <speak>", "line 1, column 1"}}) {
        SCOPED_TRACE(c.document);
        SayRun r = say({"--voice", small_voice_dir(), "--ssml", "-o", wav_path("ssml")}, c.document);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find(std::string("SSML error at ") + c.where), std::string::npos) << r.err;
    }
    SayRun r = say({"--voice", small_voice_dir(), "--ssml", "-o", wav_path("ssml")},
                "<speak><s>Kona fer heim.</s><break time=\"200ms\"/></speak>");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(read_wav(wav_path("ssml")).ok);
}

TEST(CmdSay, AStreamedSsmlFaultEndsTheDocumentWhereItStands) {
    // A document on standard input is spoken as it arrives: what stands
    // before a fault has been spoken when lumi say stops with the error.
    const std::string doc = "<speak>Kona fer heim. S\xC3\xB3lin sk\xC3\xADn. <break time=\"nan\"/>b</speak>";
    SayRun bad = say({"--voice", small_voice_dir(), "--ssml", "-o", wav_path("fault")}, doc);
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_NE(bad.err.find("SSML error at line 1, column 35: bad break time"), std::string::npos)
        << bad.err;
    SayRun good = say({"--voice", small_voice_dir(), "--ssml", "-o", wav_path("before_fault")},
                      "<speak>Kona fer heim. S\xC3\xB3lin sk\xC3\xADn. </speak>");
    ASSERT_EQ(good.exit_code, 0) << good.err;
    const Wav spoken = read_wav(wav_path("fault")), expected = read_wav(wav_path("before_fault"));
    ASSERT_TRUE(spoken.ok);
    EXPECT_FALSE(spoken.samples.empty());
    EXPECT_EQ(spoken.samples, expected.samples);
    // Given as operands, the document is read whole first: no audio at all.
    const std::string whole = wav_path("fault_whole");
    fs::remove(whole);
    SayRun operands = say({"--voice", small_voice_dir(), "--ssml", "-o", whole, "--", doc});
    EXPECT_EQ(operands.exit_code, 1);
    EXPECT_FALSE(fs::exists(whole));
}

TEST(CmdSay, WavToStandardOutputThroughAPipe) {
    const Wav file = say_text("Kona fer heim. Klukkan er fimm.");
    ASSERT_TRUE(file.ok);
    const std::string cmd = std::string(LUMI_BINARY_DIR "/lumi say --voice ") + small_voice_dir() +
                            " -o - 'Kona fer heim. Klukkan er fimm.' 2>/dev/null | cat";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string bytes;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) bytes.append(buf, n);
    EXPECT_EQ(pclose(p), 0);
    // The header went out before the samples, so a pipe carries the lengths
    // of a stream of unknown length.
    ASSERT_GT(bytes.size(), 44u);
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
                                     static_cast<uint8_t>(bytes[at + 2]) << 16 |
                                     static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24);
    };
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(u32(4), 0xFFFFFFFFu);
    const size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    EXPECT_EQ(u32(data + 4), 0xFFFFFFFFu);
    const std::string path = wav_path("piped");
    std::ofstream(path, std::ios::binary) << bytes;
    const Wav piped = read_wav(path);
    ASSERT_TRUE(piped.ok);
    EXPECT_EQ(piped.samples, file.samples);
    // To a file given as standard output as well.
    SayRun r = say({"--voice", small_voice_dir(), "-o", "-", "Kona fer heim. Klukkan er fimm."});
    EXPECT_EQ(r.exit_code, 0);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << r.out;
    EXPECT_EQ(read_wav(path).samples, file.samples);
}

TEST(CmdSay, TextBeginningWithADashAfterDoubleDash) {
    SayRun run;
    const Wav w = say_text("-5 gráður.", &run);
    EXPECT_TRUE(w.ok);
    EXPECT_GT(w.samples.size(), 22050u / 2);
    SayRun r = say({"--voice", small_voice_dir(), "-o", wav_path("dash"), "--no-such-option", "Halló."});
    EXPECT_EQ(r.exit_code, 2);
}

TEST(CmdSay, OptionsMayFollowTheText) {
    const Wav before = say_text("Kona fer heim.");
    ASSERT_TRUE(before.ok);
    SayRun r = say({"Kona fer heim.", "-o", wav_path("after"), "--voice", small_voice_dir()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_wav(wav_path("after")).samples, before.samples);
    // After "--" an option's name is text.
    r = say({"--voice", small_voice_dir(), "-o", wav_path("dash2"), "--", "Halló", "--stats"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("real-time factor"), std::string::npos) << r.err;
}

TEST(CmdSay, PipeGetsTheFirstSentenceBeforeTheRestIsSent) {
    // Standard input and output are pipes; the text is sent in two parts and
    // the first sentence's samples must come out before the second part is
    // sent. The first part holds a sentence more than the first, since a
    // token is read once the tokens after it are in place.
    const std::string first = "Kona fer heim.";
    const std::string second = "Klukkan er fimm og sólin skín á fjöllin í dag.";
    const std::string last = "Góðan daginn.";
    const Wav alone = say_text(first);
    const Wav file = say_text(first + " " + second + " " + last);
    ASSERT_TRUE(alone.ok && file.ok);
    std::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    std::string voice = small_voice_dir();
    std::vector<std::string> argv = {LUMI_BINARY_DIR "/lumi", "say", "--voice", voice, "-o", "-"};
    std::vector<char *> cargv;
    for (std::string &a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[0]), close(in[1]), close(out[0]), close(out[1]);
        execv(cargv[0], cargv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    auto send = [&](const std::string &text) {
        ASSERT_EQ(write(in[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    };
    std::string bytes;
    // Reads what comes until `want` bytes are in or the output ends; a
    // generous guard keeps a stalled child from hanging the test.
    auto read_until = [&](size_t want) {
        char buf[4096];
        while (bytes.size() < want) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 120000) <= 0) return false;
            const ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) return false;
            bytes.append(buf, static_cast<size_t>(n));
        }
        return true;
    };
    send(first + " " + second + " ");
    const size_t first_bytes = 44 + 2 * alone.samples.size();
    EXPECT_TRUE(read_until(first_bytes)) << "only " << bytes.size() << " bytes before the rest was sent";
    send(last);
    close(in[1]);
    read_until(SIZE_MAX);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_GE(bytes.size(), first_bytes);
    std::vector<int16_t> samples((bytes.size() - 44) / 2);
    std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
    // The same samples as the file: the first sentence's first.
    EXPECT_EQ(samples, file.samples);
    EXPECT_TRUE(std::equal(alone.samples.begin(), alone.samples.end(), samples.begin()));
}
