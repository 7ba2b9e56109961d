// The streaming WAV writer: the header's fields, lengths brought up to date
// after every write to a file, the lengths of a stream of unknown length on
// a pipe, and the same samples either way.
#include "wav_stream.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/files.h"

namespace {

uint32_t u32(const std::string &b, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at]) |
                                 static_cast<uint8_t>(b[at + 1]) << 8 |
                                 static_cast<uint8_t>(b[at + 2]) << 16 |
                                 static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24);
}
uint16_t u16(const std::string &b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1])
                                                                   << 8);
}

}  // namespace

TEST(WavStream, HeaderFields) {
    struct Case {
        int rate;
        uint64_t data_bytes;
        uint32_t riff, data;  // the two length fields
    };
    for (const Case &c :
         {Case{22050, 0, 36, 0}, Case{16000, 1000, 1036, 1000},
          Case{48000, 0xFFFFFFFFull - 36, 0xFFFFFFFFu, 0xFFFFFFFFu - 36},
          Case{22050, 0xFFFFFFFFull, 0xFFFFFFFFu, 0xFFFFFFFFu},  // too long: unknown
          Case{22050, UINT64_MAX, 0xFFFFFFFFu, 0xFFFFFFFFu}}) {
        SCOPED_TRACE(c.data_bytes);
        const std::string h = lumi_tools::wav_header(c.rate, c.data_bytes);
        ASSERT_EQ(h.size(), 44u);
        EXPECT_EQ(h.substr(0, 4), "RIFF");
        EXPECT_EQ(u32(h, 4), c.riff);
        EXPECT_EQ(h.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(u32(h, 16), 16u);
        EXPECT_EQ(u16(h, 20), 1);  // PCM
        EXPECT_EQ(u16(h, 22), 1);  // mono
        EXPECT_EQ(u32(h, 24), static_cast<uint32_t>(c.rate));
        EXPECT_EQ(u32(h, 28), static_cast<uint32_t>(2 * c.rate));
        EXPECT_EQ(u16(h, 32), 2);
        EXPECT_EQ(u16(h, 34), 16);
        EXPECT_EQ(h.substr(36, 4), "data");
        EXPECT_EQ(u32(h, 40), c.data);
    }
}

TEST(WavStream, FileIsWholeAfterEveryWriteAndPipeCarriesTheSameSamples) {
    const std::vector<int16_t> a = {1, -2, 32767, -32768}, b = {7, 8, 9};
    const std::string path = lumi_test::temp_dir("wav_stream") + "/out.wav";
    lumi_tools::WavStream file;
    ASSERT_TRUE(file.open(path, 22050));
    EXPECT_TRUE(file.seekable());
    for (const auto *chunk : {&a, &b}) {
        ASSERT_TRUE(file.write(chunk->data(), chunk->size()));
        // Readers of the growing file see a whole WAV.
        const std::string now = lumi_test::file_text(path);
        EXPECT_EQ(u32(now, 40), now.size() - 44);
        EXPECT_EQ(u32(now, 4), now.size() - 8);
    }
    ASSERT_TRUE(file.close());
    const std::string whole = lumi_test::file_text(path);
    ASSERT_EQ(whole.size(), 44u + 2 * 7);
    EXPECT_EQ(whole.substr(44, 4), std::string("\x01\x00\xfe\xff", 4));  // little-endian

    // Through a pipe: unknown lengths, the same samples.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        lumi_tools::WavStream out;
        const bool ok = out.open("-", 22050) && !out.seekable() && out.write(a.data(), a.size()) &&
                        out.write(b.data(), b.size()) && out.close();
        _exit(ok ? 0 : 1);
    }
    close(fds[1]);
    std::string piped;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        piped.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(piped.size(), whole.size());
    EXPECT_EQ(u32(piped, 4), 0xFFFFFFFFu);
    EXPECT_EQ(u32(piped, 40), 0xFFFFFFFFu);
    EXPECT_EQ(piped.substr(44), whole.substr(44));
}

// Standard output on a file that holds bytes already: the header is fixed up
// where it was written, after them, and what came before is left alone; the
// lengths are right after every write as well as at the end.
TEST(WavStream, StandardOutputOnAFileFixesTheHeaderWhereItBegins) {
    const std::string path = lumi_test::temp_dir("wav_stream") + "/after.wav";
    const std::string before = "seven b";
    const std::vector<int16_t> a = {300, -300, 5}, b = {-1, 0x1234};
    int fds[2];  // the child tells after each write that the file can be read
    int acks[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(pipe(acks), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        close(acks[1]);
        std::FILE *f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(before.data(), 1, before.size(), f) != before.size()) _exit(2);
        std::fflush(f);
        dup2(fileno(f), 1);
        lumi_tools::WavStream out;
        bool ok = out.open("-", 16000) && out.seekable();
        char c = 0;
        for (const auto *chunk : {&a, &b}) {
            ok = ok && out.write(chunk->data(), chunk->size());
            ok = ok && write(fds[1], "w", 1) == 1 && read(acks[0], &c, 1) == 1;
        }
        ok = ok && out.close();
        _exit(ok ? 0 : 1);
    }
    close(fds[1]);
    close(acks[0]);
    size_t samples = 0;
    char c = 0;
    for (const auto *chunk : {&a, &b}) {
        ASSERT_EQ(read(fds[0], &c, 1), 1);
        samples += chunk->size();
        const std::string now = lumi_test::file_text(path);
        ASSERT_EQ(now.size(), before.size() + 44 + 2 * samples);
        EXPECT_EQ(now.substr(0, before.size()), before);
        EXPECT_EQ(now.substr(before.size(), 4), "RIFF");
        EXPECT_EQ(u32(now, before.size() + 4), 36 + 2 * samples);
        EXPECT_EQ(u32(now, before.size() + 24), 16000u);
        EXPECT_EQ(u32(now, before.size() + 40), 2 * samples);
        ASSERT_EQ(write(acks[1], "a", 1), 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(fds[0]);
    close(acks[1]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string whole = lumi_test::file_text(path);
    ASSERT_EQ(whole.size(), before.size() + 44 + 10);
    EXPECT_EQ(u32(whole, before.size() + 40), 10u);
    EXPECT_EQ(whole.substr(before.size() + 44),
              std::string("\x2c\x01\xd4\xfe\x05\x00\xff\xff\x34\x12", 10));
}
