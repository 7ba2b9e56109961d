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
