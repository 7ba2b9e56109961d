// register_voice / unregister_voice: the voice's features in their order,
// failure on a missing database, and no leaks over many registrations.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/val.h"
#include "plugin/voice.h"
#include "support/voice_features.h"
#include "support/voxdb_fixtures.h"
#include "voice_is_lumi.h"

using namespace lumi;

namespace {

// Feature names in the order the voice sets them. The order test searches this table forwards, so
// a name's position matters as well as its presence.
const std::vector<std::string> &kOrder = lumi_test::voice_feature_order();

// The static is filled by the lambda on the first call only, so the database is written once and
// the tests that call this share one directory. Callers get a copy of the path and must leave the
// directory's contents unchanged for the others.
std::string voxdir_with_db() {
    static std::string dir = [] {
        std::string d = lumi_test::temp_dir("voice");
        // The 22050 given here is the rate that FeaturesInTableOrder later reads back as the
        // "sample_rate" feature, so the two numbers must change together.
        lumi_tools::VoxdbWriter w = lumi_test::complete_writer(2, 22050);
        lumi_tools::VoxdbUnit u;
        u.audio = lumi_tools::raw_unit_record({2}, {1, 2});
        w.add_diphone("a-t", {u});
        lumi_test::write_db(w, lumi_test::voice_db_path(d));
        return d;
    }();
    return dir;
}

}  // namespace

// The feature list grows at its head, so the walk yields the last feature set first. The test
// reverses the collected names and then matches them one by one against kOrder.
TEST(RegisterVoice, FeaturesInTableOrder) {
    voice *v = register_voice(voxdir_with_db().c_str());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->spare, nullptr);
    std::vector<std::string> walked;
    for (feature_entry *e = v->features->head; e; e = e->next) walked.push_back(e->name);
    ASSERT_FALSE(walked.empty());
    EXPECT_EQ(walked.front(), "eng_version");
    EXPECT_EQ(walked.back(), "name");
    // Newest first: walking backwards follows the table.
    std::reverse(walked.begin(), walked.end());
    // Each search starts just behind the previous match. A name found at index 4 sets this to 5,
    // so a name that comes too early in the table, or comes twice, is not found and fails.
    size_t at = 0;
    for (const std::string &n : walked) {
        auto it = std::find(kOrder.begin() + at, kOrder.end(), n);
        // This has to be an ASSERT, because the next line computes an index from the iterator and
        // would step past the end of the table if the name were not found.
        ASSERT_NE(it, kOrder.end()) << n << " is out of order or not a voice feature";
        at = static_cast<size_t>(it - kOrder.begin()) + 1;
    }
    // Every one of the 32 and the database's three.
    EXPECT_EQ(walked.size(), kOrder.size());
    EXPECT_GT(featureset_count(v->ffuncs), 0);
    features *f = v->features;
    EXPECT_STREQ(featureset_string(f, "checksum"),
                 "1340036401;-1186201263;905527812;1571203548;-309447161");
    // The escapes are the two UTF-8 bytes of "ú", written out so that the comparison does not
    // depend on the encoding of the source.
    EXPECT_STREQ(featureset_string(f, "voice_name"), "L\xc3\xbami");
    // The last two are single bytes, not UTF-8 sequences: 0x85 and 0xA0 are next line and no-break
    // space in Latin-1.
    EXPECT_STREQ(featureset_string(f, "text_whitespace"), " \t\n\v\f\r\x85\xa0");
    EXPECT_STREQ(featureset_string(f, "text_prepunctuation"), "");
    EXPECT_STREQ(featureset_string(f, "eng_version"), "1.6.38");
    EXPECT_EQ(featureset_int(f, "viterbi_beam"), 50);
    EXPECT_EQ(featureset_int(f, "sample_rate"), 22050);
    EXPECT_EQ(featureset_get(f, "duration_stretch")->type, VT_FLOAT);
    EXPECT_EQ(featureset_get(f, "diphonedb")->type, VT_DIPHONEDB);
    // The database carries a duration tree; the voice keeps its built-in one.
    const diphonedb *d = static_cast<const diphonedb *>(featureset_get(f, "diphonedb")->v.p);
    // Without a tree in the database the next check would prove nothing, since there would be no
    // second candidate for the voice to prefer.
    ASSERT_NE(d->db->dur_nodes, nullptr);
    EXPECT_NE(featureset_get(f, "zdur_cart")->v.p, &d->db->dur_stats);
    for (const char *n :
         {"name", "voxdbname", "voxdb_format", "language_code", "voice_gender", "voice_age",
          "encoding", "language_name", "silence", "text_postpunctuation", "text_singlecharsymbols"})
        EXPECT_TRUE(featureset_has(f, n)) << n;
    unregister_voice(v);
}

// The directory exists but holds no database. Registration has to return null and print exactly
// one message that names the full path, so the captured text is compared as a whole.
TEST(RegisterVoice, MissingDatabase) {
    std::string dir = lumi_test::temp_dir("empty");
    testing::internal::CaptureStderr();
    voice *v = register_voice(dir.c_str());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(err,
              "**Error: cannot open or incorrect file `" + lumi_test::voice_db_path(dir) + "'\n");
    unregister_voice(nullptr);
}

// Takes descriptors, mappings and heap use as a baseline, repeats the register and unregister
// pair, and compares. The first pair runs before the baseline so that one-time allocations are not
// counted as leaks.
TEST(RegisterVoice, ThousandRegistrationsLeakNothing) {
    std::string dir = voxdir_with_db();
    // Warm up allocator caches and lazily loaded libraries first.
    unregister_voice(register_voice(dir.c_str()));
    int fds = lumi_test::open_fd_count();
    int maps = lumi_test::mapping_count();
    // The uordblks field is the number of bytes malloc currently has handed out, so it falls again
    // when blocks are freed, even if the process keeps the memory.
    size_t heap = mallinfo2().uordblks;
    for (int i = 0; i < 1000; i++) {
        voice *v = register_voice(dir.c_str());
        ASSERT_NE(v, nullptr);
        unregister_voice(v);
    }
    size_t heap_after = mallinfo2().uordblks;
    // A leak of even one block per registration would show as at least 16 kB.
    EXPECT_LT(heap_after > heap ? heap_after - heap : 0, 4096u);
    EXPECT_EQ(lumi_test::open_fd_count(), fds);
    EXPECT_EQ(lumi_test::mapping_count(), maps);
    // Two voices at once map the database twice, independently.
    voice *a = register_voice(dir.c_str());
    voice *b = register_voice(dir.c_str());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(featureset_get(a->features, "diphonedb")->v.p,
              featureset_get(b->features, "diphonedb")->v.p);
    // Each registered voice keeps one descriptor open until it is unregistered, hence two more
    // than the baseline here and none more at the end.
    EXPECT_EQ(lumi_test::open_fd_count(), fds + 2);
    unregister_voice(a);
    unregister_voice(b);
    EXPECT_EQ(lumi_test::open_fd_count(), fds);
}

// Derives the expected list from the full voice by striking out the names that come from the
// database. The remaining names must match in order too, not just as a set.
TEST(RegisterVoice, WithoutDatabaseHasTheSameFeaturesButTheDatabases) {
    auto names = [](const features *f) {
        std::vector<std::string> out;
        for (feature_entry *e = f->head; e; e = e->next) out.push_back(e->name);
        return out;
    };
    voice *full = register_voice(voxdir_with_db().c_str());
    voice *bare = voice_without_database();
    ASSERT_NE(full, nullptr);
    ASSERT_NE(bare, nullptr);
    std::vector<std::string> expected = names(full->features);
    // A voice without a built-in duration tree takes the database's.
    const bool own_tree = featureset_has(bare->features, "zdur_cart");
    // Erasing keeps the relative order of the names that stay, which the list comparison below
    // depends on.
    std::erase_if(expected, [&](const std::string &n) {
        return n == "diphonedb" || n == "sample_rate" || n == "pitchmarks_on_fly" ||
               (n == "zdur_cart" && !own_tree);
    });
    EXPECT_EQ(names(bare->features), expected);
    EXPECT_EQ(names(bare->ffuncs), names(full->ffuncs));
    EXPECT_EQ(bare->spare, nullptr);
    unregister_voice(full);
    unregister_voice(bare);
}
