// The host's reading of the database: every unit checked against the mapping
// and the other tables, faulty units treated as missing, tables copied so
// that misaligned sections are read safely, and `lumi db check` naming the
// same faults. Fixtures are copies of the small raw voice's database with
// one field changed.
#include "host/voice_data.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/utterance.h"
#include "host/synth.h"
#include "host/utterance_builder.h"
#include "support/files.h"
#include "support/small_voice.h"
#include "support/tool_run.h"
#include "support/voxdb_fixtures.h"

using namespace lumi;

using lumi_host::Synthesizer;
using lumi_host::UnitRecord;

namespace {

using Bytes = std::vector<uint8_t>;

// Copying the bytes lets `at` be any offset, aligned or not, which the moved sections need. The
// index is unchecked, so the caller must keep `at` + 4 within the buffer.
uint32_t get_u32(const Bytes &b, uint64_t at) {
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}
void put_u32(Bytes &b, uint64_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

// Built on the first call and then shared by the tests, hence const. A test that changes a field
// works on its own copy, and offsets computed here hold in that copy as long as no section is
// moved.
const Bytes &small_db() {
    static const Bytes b = lumi_test::file_bytes(
        lumi_test::voice_db_path(lumi_test::small_voice(lumi_tools::Coding::kRaw)));
    return b;
}

// File offset of the table entry of section id ("DDXV" files).
uint64_t entry_of(const Bytes &b, uint32_t id) {
    // The u32 at 52 counts the sections. Their table starts at 104 with 12 bytes each: id, file
    // offset at +4, size at +8. Entry 2, for example, starts at 104 + 24 = 128.
    for (uint32_t i = 0; i < get_u32(b, 52); ++i)
        if (get_u32(b, 104 + 12 * i) == id) return 104 + 12 * i;
    // ADD_FAILURE marks the test failed but doesn't stop it, so the caller carries on with offset
    // 0.
    ADD_FAILURE() << "no section " << id;
    return 0;
}
// Looks the offset up in the table on each call, so it gives the new place once a test has
// rewritten the entry.
uint32_t section(const Bytes &b, uint32_t id) { return get_u32(b, entry_of(b, id) + 4); }

// Offset of field `field` (a byte offset in the 32-byte record) of unit u.
uint64_t unit_field(const Bytes &b, uint32_t u, uint32_t field) {
    // For unit 3 and field 8 this is 32 * 3 + 8 = 104 bytes past the start of section 4. Widening
    // `u` first keeps the product from wrapping in 32 bits.
    return section(b, 4) + 32 * uint64_t{u} + field;
}

// File offset of the directory entry `name`.
uint64_t directory_entry(const Bytes &b, const char *name) {
    // Section 7 is an array of 32-byte entries, so its size divided by 32 is the number of
    // entries. Each starts with an 8-byte name. strncmp stops at a NUL or after 8 bytes, so a
    // shorter name such as "pmarks" matches its padded form.
    const uint32_t s7 = section(b, 7), entries = get_u32(b, entry_of(b, 7) + 8) / 32;
    for (uint32_t e = 0; e < entries; ++e)
        if (std::strncmp(reinterpret_cast<const char *>(&b[s7 + 32 * e]), name, 8) == 0)
            return s7 + 32 * e;
    ADD_FAILURE() << "no directory entry " << name;
    return 0;
}
// The u32 values follow the 8-byte name: k = 0 is at +8 and k = 1 at +12. For "pmarks" the tests
// use value 0 as the array's offset within section 6 and value 1 as its number of marks.
uint32_t directory_value(const Bytes &b, const char *name, int k) {
    return get_u32(b, directory_entry(b, name) + 8 + 4 * k);
}

std::string write_temp(const Bytes &b) {
    const std::string path = lumi_test::temp_dir("voice_data") + "/db";
    lumi_test::write_bytes(b, path);
    return path;
}

// Opens a synthesizer on a copy of the small database changed by `change`.
std::unique_ptr<Synthesizer> open_changed(const std::function<void(Bytes &)> &change,
                                          std::string *path_out = nullptr) {
    // `change` gets a private copy of the bytes and may also grow it. Faults in units must not
    // stop the database from opening. Reports on stderr are captured and dropped to keep the test
    // log short.
    Bytes b = small_db();
    change(b);
    const std::string path = write_temp(b);
    if (path_out) *path_out = path;
    auto s = std::make_unique<Synthesizer>();
    std::string error;
    testing::internal::CaptureStderr();
    const bool ok = s->open(path.c_str(), error);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ok) << error;
    // The result is null when the open failed, and EXPECT_TRUE lets the test run on, so callers
    // assert on the pointer before using it.
    return ok ? std::move(s) : nullptr;
}

// Byte offsets within the 32-byte unit record, for unit_field(). The mark count is a 16-bit field,
// while the others are written here as u32.
constexpr uint32_t kOffset = 0, kBytes = 4, kSamples = 8, kMiddle = 12, kFirstMark = 24,
                   kMarkCount = 28;

TEST(VoiceData, EachFaultyFieldMakesItsUnitMissing) {
    const Bytes &db = small_db();
    const uint32_t u = 3;  // the unit changed; its neighbours stay sound
    const uint32_t samples = get_u32(db, unit_field(db, u, kSamples));
    const uint32_t offset = get_u32(db, unit_field(db, u, kOffset));
    // The pitch marks are u32 values in one array shared by the units, and a unit's first-mark
    // field is an index into it. Mark i of the array is thus at marks_at + 4 * i, which the last
    // case uses to spoil a mark and not the record.
    const uint32_t marks_at = section(db, 6) + directory_value(db, "pmarks", 0);
    const uint32_t first_mark = get_u32(db, unit_field(db, u, kFirstMark));
    // Each case changes one u32, and `fault` is a part of the message it must give. The bound of
    // 110250 samples is 5 s at 22050 per second. A count of samples - 1 is within that bound and
    // is caught only by comparison with the frame table.
    const struct {
        const char *what;
        uint32_t at;  // file offset of the u32 changed
        uint32_t value;
        const char *fault;
    } cases[] = {
        {"samples 0xFFFFFFFF", static_cast<uint32_t>(unit_field(db, u, kSamples)), 0xFFFFFFFFu,
         "sample count 4294967295 is beyond the bound of 110250 (5 s)"},
        {"samples 0x7FFFFFFF", static_cast<uint32_t>(unit_field(db, u, kSamples)), 0x7FFFFFFFu,
         "sample count 2147483647 is beyond the bound"},
        {"samples one short of the frame table", static_cast<uint32_t>(unit_field(db, u, kSamples)),
         samples - 1, "frame table gives"},
        {"middle past the samples", static_cast<uint32_t>(unit_field(db, u, kMiddle)), samples + 1,
         "middle"},
        {"audio past the file", static_cast<uint32_t>(unit_field(db, u, kOffset)), 0xFFFFFFF0u,
         "lies outside the file"},
        {"audio size past the file", static_cast<uint32_t>(unit_field(db, u, kBytes)), 0xFFFFFFFFu,
         "lies outside the file"},
        {"audio inside the header", static_cast<uint32_t>(unit_field(db, u, kOffset)), 8,
         "lies outside the file"},
        {"audio record misaligned", static_cast<uint32_t>(unit_field(db, u, kOffset)), offset + 1,
         "is not 2-byte aligned"},
        {"pitch marks past the array", static_cast<uint32_t>(unit_field(db, u, kFirstMark)),
         0xFFFFFFF0u, "lie outside the pitch-mark array"},
        {"pitch mark past the unit", marks_at + 4 * first_mark, samples + 1,
         "is out of order or outside its"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path;
        auto s = open_changed([&](Bytes &b) { put_u32(b, c.at, c.value); }, &path);
        ASSERT_NE(s, nullptr);
        const lumi_host::VoiceData &data = s->data();
        EXPECT_FALSE(data.unit_ok(u));
        EXPECT_NE(data.unit_fault(u).find(c.fault), std::string::npos) << data.unit_fault(u);
        // Exactly one faulty unit shows that the damage doesn't spread. The sound neighbours,
        // units 2 and 4, are checked by number below.
        EXPECT_EQ(data.faulty_units(), 1u);
        EXPECT_TRUE(data.unit_ok(u - 1));
        EXPECT_TRUE(data.unit_ok(u + 1));
        // lumi db check names the same fault for the same unit.
        const lumi_test::CommandRun r = lumi_test::run_command(std::string(LUMI_BINARY_DIR) +
                                                               "/lumi db check " + path + " 2>&1");
        EXPECT_EQ(r.status, 1);
        // The tool must print the host's own message after "unit 3: ", so a change of wording in
        // one has to reach the other. Its stderr is merged into the output, so either stream will
        // do.
        EXPECT_NE(r.out.find("unit " + std::to_string(u) + ": " + data.unit_fault(u)),
                  std::string::npos)
            << r.out;
    }
}

TEST(VoiceData, MarkCountPastTheArray) {
    const Bytes &db = small_db();
    auto s = open_changed([&](Bytes &b) {
        // The first mark is put on the array's last element, so the start is valid and only the
        // count of 65535 runs past the end. The unit must then give no marks at all, not the one
        // that would fit.
        const uint16_t many = 0xFFFF;
        // Only two bytes are written because the field is 16 bits wide. A put_u32 here would also
        // overwrite the last two bytes of the record.
        std::memcpy(&b[unit_field(db, 0, kMarkCount)], &many, 2);
        put_u32(b, unit_field(db, 0, kFirstMark), directory_value(db, "pmarks", 1) - 1);
    });
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->data().unit_ok(0));
    EXPECT_TRUE(s->data().pitch_marks(0).empty());
}

TEST(VoiceData, FaultyUnitsAreReportedOnceAndCounted) {
    const Bytes &db = small_db();
    const uint32_t units = get_u32(db, section(db, 1) + 8);
    Bytes b = db;
    for (uint32_t u = 0; u < units; ++u) put_u32(b, unit_field(b, u, kSamples), 0xFFFFFFFFu);
    const std::string path = write_temp(b);
    Synthesizer s;
    std::string error;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(s.open(path.c_str(), error)) << error;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.data().faulty_units(), units);
    // The first ten by number, then the count.
    size_t lines = 0;
    for (size_t at = said.find("treated as missing"); at != std::string::npos;
         at = said.find("treated as missing", at + 1))
        ++lines;
    // One line for each unit reported by number plus the closing count, which holds the same
    // phrase. This needs a database with at least kReportedFaults units.
    EXPECT_EQ(lines, lumi_host::VoiceData::kReportedFaults + 1) << said;
    EXPECT_NE(said.find("unit 0 of the database: sample count 4294967295"), std::string::npos)
        << said;
    EXPECT_NE(said.find(std::to_string(units) + " of the database's " + std::to_string(units) +
                        " units are faulty"),
              std::string::npos)
        << said;

    // Every diphone is then missing: the sentence is silence of its
    // predicted length, decoded from no unit.
    utterance *utt = lumi_host::build_utterance(s.voice_object(), "Kona fer heim.");
    std::vector<int16_t> out;
    lumi_host::SynthStats st;
    // Missing diphones are not an error: synthesize() still succeeds and lists them in the stats.
    ASSERT_TRUE(s.synthesize(utt, out, st));
    EXPECT_TRUE(s.last_path().units.empty());
    // A diphone spans two neighbouring targets, so n targets need n - 1 of them: 5 targets would
    // give 4.
    EXPECT_EQ(st.missing.size(), st.targets - 1);
    EXPECT_EQ(st.undecodable, 0u);
    EXPECT_FALSE(out.empty());
    utterance_delete(utt);
}

TEST(VoiceData, SomeUnitsFaultyTheOthersAreChosen) {
    const Bytes &db = small_db();
    const uint32_t units = get_u32(db, section(db, 1) + 8);
    auto s = open_changed([&](Bytes &b) {
        // Every even-numbered unit gets a middle far beyond its samples and so counts as missing,
        // while the odd ones stay as they were. The chosen path may hold only sound units.
        for (uint32_t u = 0; u < units; u += 2) put_u32(b, unit_field(b, u, kMiddle), 0xFFFFFFFFu);
    });
    ASSERT_NE(s, nullptr);
    utterance *utt = lumi_host::build_utterance(s->voice_object(), "Kona fer heim.");
    std::vector<int16_t> out;
    lumi_host::SynthStats st;
    ASSERT_TRUE(s->synthesize(utt, out, st));
    for (uint32_t u : s->last_path().units) EXPECT_TRUE(s->data().unit_ok(u)) << u;
    utterance_delete(utt);
}

TEST(VoiceData, MisalignedSectionsReadAsAligned) {
    // Each host section moved to an offset 1, 2 or 3 past a multiple of 4:
    // the host reads the same records (and, under UBSan, never at a
    // misaligned address).
    Synthesizer reference;
    // The reference stays open on the unchanged file through the whole loop, and each shifted copy
    // is compared with it.
    std::string error;
    const std::string good = write_temp(small_db());
    ASSERT_TRUE(reference.open(good.c_str(), error)) << error;
    for (uint32_t id : {1u, 3u, 4u, 5u, 6u, 7u})
        for (uint32_t shift : {1u, 2u, 3u}) {
            SCOPED_TRACE("section " + std::to_string(id) + " +" + std::to_string(shift));
            auto s = open_changed([&](Bytes &b) {
                const uint64_t e = entry_of(b, id);
                // The old offset and size are read before the entry is rewritten, since the bytes
                // are still to be copied from the old place. The size stays the same, and the old
                // bytes remain in the file without an entry pointing to them.
                const uint32_t from = get_u32(b, e + 4), size = get_u32(b, e + 8);
                while (b.size() % 4 != shift) b.push_back(0);
                put_u32(b, e + 4, static_cast<uint32_t>(b.size()));
                // A separate copy is needed because a vector can't insert a range of its own
                // elements: growing it may move the storage and leave the iterators dangling.
                const Bytes copy(b.begin() + from, b.begin() + from + size);
                b.insert(b.end(), copy.begin(), copy.end());
            });
            ASSERT_NE(s, nullptr);
            const auto &a = reference.data(), &d = s->data();
            ASSERT_EQ(d.unit_count(), a.unit_count());
            EXPECT_EQ(d.faulty_units(), 0u);
            for (uint32_t u = 0; u < a.unit_count(); ++u) {
                // Whole records are compared byte by byte, so a shift in any field shows up, not
                // just in those the host uses.
                EXPECT_EQ(std::memcmp(&d.unit(u), &a.unit(u), sizeof(UnitRecord)), 0) << u;
                EXPECT_EQ(std::memcmp(d.edge(u, 1), a.edge(u, 1), sizeof(float) * a.join_dims()), 0)
                    << u;
                EXPECT_EQ(d.pitch_marks(u), a.pitch_marks(u)) << u;
            }
            utterance *utt = lumi_host::build_utterance(s->voice_object(), "Kona fer heim.");
            std::vector<int16_t> out;
            lumi_host::SynthStats st;
            EXPECT_TRUE(s->synthesize(utt, out, st));
            // The small database covers this sentence, so a missing diphone here would mean that a
            // moved table was misread.
            EXPECT_TRUE(st.missing.empty());
            utterance_delete(utt);
        }
}

TEST(VoiceData, JoinDimensionOutsideItsRangeRefusesTheDatabase) {
    for (uint32_t dims : {0u, 1u, 1025u, 0xFFFFFFFFu}) {
        Bytes b = small_db();
        // The dimension is stored twice, in section 1 and as the second value of the "joinfeat"
        // entry. Both are changed so that they agree and the refusal comes from the range, not
        // from a mismatch. Unlike a faulty unit, this stops the whole open.
        put_u32(b, section(b, 1) + 20, dims);
        put_u32(b, directory_entry(b, "joinfeat") + 12, dims);
        const std::string path = write_temp(b);
        Synthesizer s;
        std::string error;
        EXPECT_FALSE(s.open(path.c_str(), error)) << dims;
        EXPECT_NE(error.find("join feature dimension"), std::string::npos) << error;
    }
}

// Says a sentence with the synthesizer; false when it fails.
bool say(Synthesizer &s, const char *text) {
    utterance *utt = lumi_host::build_utterance(s.voice_object(), text);
    std::vector<int16_t> out;
    lumi_host::SynthStats st;
    // Success here also means that some sound came out and that no diphone was missing, because
    // silence in place of missing units would still let synthesize() return true.
    const bool ok = s.synthesize(utt, out, st) && !out.empty() && st.missing.empty();
    utterance_delete(utt);
    return ok;
}

TEST(ReplacingADatabase, ByRenameTheMappedVoiceKeepsTheOldFile) {
    const std::string path = write_temp(small_db());
    Synthesizer s;
    std::string error;
    ASSERT_TRUE(s.open(path.c_str(), error)) << error;
    // A new file (here a useless one) written beside it and renamed over it.
    const std::string next = path + ".new";
    // 200 zero bytes are no database, so speech after the rename must come from the old file.
    // Rename only moves the name: the old file's data lives on while it is mapped.
    lumi_test::write_bytes(Bytes(200, 0), next);
    ASSERT_EQ(std::rename(next.c_str(), path.c_str()), 0);
    EXPECT_TRUE(say(s, "Kona fer heim."));
}

using ReplacingADatabaseDeathTest = ::testing::Test;

TEST_F(ReplacingADatabaseDeathTest, InPlaceTheMappedVoiceReadsPastTheEnd) {
    // Why the database must never be rewritten in place: the mapping sees the
    // file shrink, and the next read past its new end is a bus error (under
    // AddressSanitizer, its report of the signal and exit code 1).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In the threadsafe style the child process runs the test again from its start, so this line
    // also runs there and the child writes its database itself.
    const std::string path = write_temp(small_db());
    // Exit codes 3 and 4 mark a failed open or truncate and 0 a synthesis that survived. The
    // predicate rejects all three, so a broken setup can't pass for the expected crash. Reads in
    // the page that holds the new end still work, and the signal comes from pages wholly past it.
    EXPECT_EXIT(
        {
            Synthesizer s;
            std::string error;
            if (!s.open(path.c_str(), error)) std::_Exit(3);
            if (truncate(path.c_str(), 200) != 0) std::_Exit(4);
            say(s, "Kona fer heim.");
            std::_Exit(0);
        },
        [](int status) {
            return (WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS) ||
                   (WIFEXITED(status) && WEXITSTATUS(status) == 1);
        },
        "");
}

}  // namespace
