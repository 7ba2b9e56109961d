// Voice database loader: path choice, header and table checks, mapping,
// name and checksum matching, published features, and the diphone index.
#include "voxdb/voxdb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "core/val.h"
#include "support/voxdb_fixtures.h"

using namespace lumi;

using lumi_test::complete_writer;
using lumi_tools::VoxdbUnit;
using lumi_tools::VoxdbWriter;

namespace {

// Signed decimals separated by ";". The first one also names a directory level in the path, as
// VoxdbPath shows, so the order of the list matters.
constexpr char kChecksums[] = "1340036401;-1186201263;905527812;1571203548;-309447161";

// The features that the voice has when it loads its database.
features *voice_features(bool with_tree = false) {
    // With with_tree set, the voice brings its own "zdur_cart", which decides whether the database
    // must supply sections 8 to 10. The static int only lends a distinct address that outlives
    // this call; its value is not used here.
    features *f = featureset_new();
    featureset_set_string(f, "name", "vox_is_lumi");
    featureset_set_string(f, "voxdbname", "vox_is_lumi");
    featureset_set_string(f, "checksum", kChecksums);
    featureset_set_string(f, "voxdb_format", "22v");
    static int built_in_tree;
    if (with_tree) featureset_set(f, "zdur_cart", make_typed_value(VT_ZDUR_CART, &built_in_tree));
    return f;
}

// Makes a unit whose record has a single size entry covering all the samples. That entry is 16
// bits wide, so a unit must stay below 65536 samples.
VoxdbUnit raw_unit(std::vector<int16_t> samples) {
    VoxdbUnit u;
    u.samples = static_cast<uint32_t>(samples.size());
    u.audio = lumi_tools::raw_unit_record({static_cast<uint16_t>(samples.size())}, samples);
    return u;
}

// Loads path into fresh voice features; returns the record (null on failure)
// and what was printed.
struct LoadResult {
    // Borrowed: the "diphonedb" feature holds the record, so this pointer must not be used after
    // that feature is dropped or the feature set is deleted.
    diphonedb *db;
    std::string message;
    int features_before, features_after;
};

// Runs voxdb_load between two feature counts, so that a test can check how many features a success
// adds and that a failure adds none.
LoadResult load(features *f, const std::string &voxdir) {
    LoadResult r;
    r.features_before = featureset_count(f);
    // The capture encloses the load alone, so message is exactly what the loader printed and an
    // empty string proves that it was silent.
    testing::internal::CaptureStderr();
    r.db = voxdb_load(f, voxdir.c_str());
    r.message = testing::internal::GetCapturedStderr();
    r.features_after = featureset_count(f);
    return r;
}

std::string cannot_open(const std::string &path) {
    return "**Error: cannot open or incorrect file `" + path + "'\n";
}

// Patches the u32 at byte offset at.
void patch_u32(std::vector<uint8_t> &b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

}  // namespace

// A null voxdir gives the bare database name, and a directory gives name, first checksum, then
// name plus format below it. An existing file and a path that does not exist both come back
// unchanged.
TEST(VoxdbPath, FormsOfVoxdir) {
    std::string dir = lumi_test::temp_dir("path");
    std::string file = dir + "/plain.db";
    // Three bytes are not a valid database, so this case shows that the path choice does not
    // depend on the file's content.
    lumi_test::write_bytes({1, 2, 3}, file);
    features *f = voice_features();
    struct Case {
        const char *voxdir;
        std::string want;
    } cases[] = {
        {nullptr, "vox_is_lumi"},
        {dir.c_str(), dir + "/vox_is_lumi/1340036401/vox_is_lumi22v"},
        {file.c_str(), file},
        {"/no/such/place", "/no/such/place"},
    };
    for (const Case &c : cases) {
        // The returned string belongs to the caller, who frees it with mem_free.
        char *p = voxdb_path(f, c.voxdir);
        EXPECT_EQ(std::string(p), c.want) << (c.voxdir ? c.voxdir : "(null)");
        mem_free(p);
    }
    // One checksum without ";" is the whole level; "voxdbname" defaults to "name".
    featureset_set_string(f, "checksum", "77");
    featureset_drop(f, "voxdbname");
    featureset_set_string(f, "voxdb_format", "x");
    char *p = voxdb_path(f, dir.c_str());
    EXPECT_EQ(std::string(p), dir + "/vox_is_lumi/77/vox_is_lumix");
    mem_free(p);
    // Without a checksum the directory itself is the path.
    featureset_drop(f, "checksum");
    p = voxdb_path(f, dir.c_str());
    EXPECT_EQ(std::string(p), dir);
    mem_free(p);
    featureset_delete(f);
}

TEST(VoxdbLoad, PublishesRecordAndFeatures) {
    std::string dir = lumi_test::temp_dir("load");
    VoxdbWriter w = complete_writer(2, 22050);
    w.add_diphone("a-t", {raw_unit({1, 2, 3})});
    // Two names but three units in all: diphone_count below is 2 because it counts index entries,
    // not units.
    w.add_diphone("pau-s", {raw_unit({4}), raw_unit({5, 6})});
    w.set_section(2, {9, 9, 9, 9});
    // These bytes read as the u32 1 on a little-endian machine, which turns "pitchmarks_on_fly"
    // on.
    w.set_section(11, {1, 0, 0, 0});
    lumi_test::write_db(w, lumi_test::voice_db_path(dir));

    features *f = voice_features();
    LoadResult r = load(f, dir);
    ASSERT_NE(r.db, nullptr) << r.message;
    EXPECT_EQ(r.message, "");
    const diphonedb *d = r.db;
    EXPECT_STREQ(d->name, "vox_is_lumi");
    // Compared as pointers: the diphone record shares the name, index and section 4 of the
    // underlying voxdb instead of holding copies.
    EXPECT_EQ(d->name, d->db->name);
    EXPECT_EQ(d->checksum, 1340036401);
    EXPECT_EQ(d->diphone_count, 2);
    // Index 0 with a directory count of 1 means that the writer's default directory has "content"
    // as its single entry.
    EXPECT_EQ(d->content_index, 0);
    EXPECT_EQ(d->directory_count, 1u);
    EXPECT_EQ(d->index, d->db->index);
    EXPECT_EQ(d->section4, d->db->section4);
    EXPECT_EQ(d->db->sample_rate, 22050);
    ASSERT_NE(d->db->audio_setup, nullptr);
    EXPECT_EQ(d->db->audio_setup_size, 4u);
    EXPECT_EQ(std::memcmp(d->db->audio_setup, "\x09\x09\x09\x09", 4), 0);
    EXPECT_EQ(std::memcmp(d->db->info, "LUMI", 4), 0);
    EXPECT_EQ(d->db->info_size, 64u);
    // Raw coding: only the track slot.
    EXPECT_EQ(d->db->audio_init_func, nullptr);
    EXPECT_EQ(d->db->audio_free_func, nullptr);
    EXPECT_NE(d->db->audio_track_func, nullptr);
    EXPECT_EQ(d->db->audio_samples_func, nullptr);

    EXPECT_EQ(featureset_int(f, "sample_rate"), 22050);
    EXPECT_EQ(featureset_int(f, "pitchmarks_on_fly"), 1);
    EXPECT_EQ(value_diphonedb(featureset_get(f, "diphonedb")), r.db);
    // No tree of the voice's own: the database's three sections serve.
    val *tree = featureset_get(f, "zdur_cart");
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->type, VT_ZDUR_CART);
    // The tree value points at a member of the voxdb record, so it is good only as long as the
    // database stays loaded.
    EXPECT_EQ(tree->v.p, &d->db->dur_stats);
    // The four additions are "sample_rate", "pitchmarks_on_fly", "diphonedb" and "zdur_cart". A
    // loader that publishes one more feature has to change this number.
    EXPECT_EQ(r.features_after, r.features_before + 4);
    featureset_delete(f);
}

// The three tree sections are required only when the voice has no "zdur_cart". The same kind of
// file fails for a voice without one, as the section 9 row of FailureRows and the end of
// CdxvHeaderForm show.
TEST(VoxdbLoad, KeepsTheVoicesOwnTreeAndNeedsNoTreeSections) {
    std::string path = lumi_test::temp_dir("tree") + "/db";
    VoxdbWriter w = complete_writer();
    w.remove_section(8);
    w.remove_section(9);
    w.remove_section(10);
    lumi_test::write_db(w, path);
    features *f = voice_features(true);
    // Kept so that the check after the load can prove that the value itself was left in place, not
    // replaced by another one of the same type.
    val *own = featureset_get(f, "zdur_cart");
    LoadResult r = load(f, path);
    ASSERT_NE(r.db, nullptr) << r.message;
    EXPECT_EQ(featureset_get(f, "zdur_cart"), own);
    // The default writer ends at section 10 and has no options section 11, yet the feature is
    // still published, as 0.
    EXPECT_EQ(featureset_int(f, "pitchmarks_on_fly"), 0);
    featureset_delete(f);
}

TEST(VoxdbLoad, SampleRatesAtTheBoundsLoad) {
    // Both bounds are inclusive: 8000 and 48000 load here, while 7999 and 48001 are refused in
    // FailureRows.
    for (int32_t rate : {8000, 22050, 48000}) {
        SCOPED_TRACE(rate);
        std::string path = lumi_test::temp_dir("rate") + "/db";
        lumi_test::write_db(complete_writer(2, rate), path);
        features *f = voice_features();
        LoadResult r = load(f, path);
        ASSERT_NE(r.db, nullptr) << r.message;
        EXPECT_EQ(featureset_int(f, "sample_rate"), rate);
        featureset_delete(f);
    }
}

// Every way a file can fail, with the message it gives (empty: silent).
TEST(VoxdbLoad, FailureRows) {
    const std::string cannot = "cannot";
    // A row may change the writer before the image is built, for faults the writer can express, or
    // patch the finished bytes, for those it cannot. The message field is a keyword that the loop
    // below turns into the full text.
    struct Row {
        const char *what;
        std::function<std::vector<uint8_t>(VoxdbWriter &)> make;  // empty: no file
        const char *message;  // "cannot", "required", "lacks" or "" (silent)
    };
    auto image = [](VoxdbWriter &w) { return w.build(); };
    std::vector<Row> rows = {
        {"missing file", nullptr, "cannot"},
        {"short header",
         [&](VoxdbWriter &w) {
             auto b = image(w);
             // One byte less than the 104-byte header that stands before the section table.
             b.resize(103);
             return b;
         },
         "cannot"},
        {"bad magic",
         [&](VoxdbWriter &w) {
             auto b = image(w);
             b[0] = 'X';
             return b;
         },
         "cannot"},
        {"version 2",
         [&](VoxdbWriter &w) {
             auto b = image(w);
             // Byte 48 of the header holds the version number.
             patch_u32(b, 48, 2);
             return b;
         },
         "cannot"},
        {"13 entries",
         [&](VoxdbWriter &w) {
             // The default image has ten entries, so three more make 13, one above the 12 that
             // TableEntriesAndFileSizes accepts. The fields of an entry are id, offset and size.
             for (int i = 0; i < 3; i++) w.add_table_entry({40, 0, 0});
             return image(w);
         },
         "cannot"},
        {"short table",
         [&](VoxdbWriter &w) {
             auto b = image(w);
             // Keeps the header and only two of the ten 12-byte table entries, so the table runs
             // past the end of the file.
             b.resize(104 + 12 * 2);
             return b;
         },
         "cannot"},
        {"no id-1 entry",
         [&](VoxdbWriter &w) {
             w.remove_section(1);
             return image(w);
         },
         "cannot"},
        {"no id-2 entry",
         [&](VoxdbWriter &w) {
             w.remove_section(2);
             return image(w);
         },
         "cannot"},
        {"id 12 present",
         [&](VoxdbWriter &w) {
             // The range of 4 bytes at offset 16 lies inside the file, so only the unknown id can
             // cause the refusal. An unknown id is tolerated when its offset is 0, as the rows
             // with ids 40 and 41 show.
             w.add_table_entry({12, 16, 4});
             return image(w);
         },
         "cannot"},
        {"id 0 present",
         [&](VoxdbWriter &w) {
             // Again a range inside the file, so that id 0 alone is at fault.
             w.add_table_entry({0, 16, 4});
             return image(w);
         },
         "cannot"},
        {"coding 7",
         [&](VoxdbWriter &w) {
             w.coding = 7;
             return image(w);
         },
         "cannot"},
        {"section past the end",
         [&](VoxdbWriter &w) {
             // Section 10 is the last one; make it 4 bytes longer than the file.
             auto b = image(w);
             // The tenth entry starts at 104 + 12 * 9 = 212, and its size field lies 8 bytes
             // further on, at 220.
             uint32_t size;
             std::memcpy(&size, &b[104 + 12 * 9 + 8], 4);
             patch_u32(b, 104 + 12 * 9 + 8, size + 4);
             return b;
         },
         "cannot"},
        {"section wraps around",
         [&](VoxdbWriter &w) {
             // 0xfffffff0 + 0x20 is 0x100000010, which wraps to 0x10 in 32 bits. A bounds check
             // that adds offset and size as u32 would see a small end and accept the section.
             w.add_table_entry({11, 0xfffffff0u, 0x20});
             return image(w);
         },
         "cannot"},
        {"truncated inside a section",
         [&](VoxdbWriter &w) {
             auto b = image(w);
             // The header and table stay whole; only the tail of the last section is missing, so
             // its recorded size no longer fits the file.
             b.resize(b.size() - 3);
             return b;
         },
         "cannot"},
        // Rates outside the decoders' range (0 and -1 included; 0x7FFFFFFF
        // once made one sentence need gigabytes).
        {"sample rate 7999",
         [&](VoxdbWriter &w) {
             w.sample_rate = 7999;
             return image(w);
         },
         "cannot"},
        {"sample rate 48001",
         [&](VoxdbWriter &w) {
             w.sample_rate = 48001;
             return image(w);
         },
         "cannot"},
        {"sample rate 0x7FFFFFFF",
         [&](VoxdbWriter &w) {
             w.sample_rate = 0x7FFFFFFF;
             return image(w);
         },
         "cannot"},
        {"sample rate -1",
         [&](VoxdbWriter &w) {
             w.sample_rate = -1;
             return image(w);
         },
         "cannot"},
        {"other name",
         [&](VoxdbWriter &w) {
             // The file is well formed and simply belongs to another voice. That is refused
             // without a message, unlike a damaged file.
             w.name = "vox_is_lumix";
             return image(w);
         },
         ""},
        {"checksum not listed",
         [&](VoxdbWriter &w) {
             w.checksum = 12345;
             return image(w);
         },
         ""},
        {"no tree section 9",
         [&](VoxdbWriter &w) {
             // Losing one of the three tree sections is enough, because voice_features() is called
             // without a tree in this test.
             w.remove_section(9);
             return image(w);
         },
         "required"},
        {"no section 5",
         [&](VoxdbWriter &w) {
             // Sections 3 and 5 are needed whatever tree the voice has, and their absence has a
             // message of its own.
             w.remove_section(5);
             return image(w);
         },
         "lacks"},
        {"no section 3",
         [&](VoxdbWriter &w) {
             w.remove_section(3);
             return image(w);
         },
         "lacks"},
    };
    for (Row &row : rows) {
        SCOPED_TRACE(row.what);
        std::string path = lumi_test::temp_dir("fail") + "/db";
        // An empty std::function tests false, so the "missing file" row writes nothing.
        if (row.make) {
            VoxdbWriter w = complete_writer();
            lumi_test::write_bytes(row.make(w), path);
        }
        // Taken after the file is written and just before the load, so a difference afterwards can
        // only come from a descriptor or mapping that the loader left open on a failure path.
        int fds = lumi_test::open_fd_count();
        int maps = lumi_test::mapping_count();
        features *f = voice_features();
        LoadResult r = load(f, path);
        EXPECT_EQ(r.db, nullptr);
        // Stays empty for the silent rows, so the comparison below then demands that nothing was
        // printed.
        std::string want;
        if (std::string(row.message) == "cannot") want = cannot_open(path);
        if (std::string(row.message) == "required")
            want = "**Error: file `" + path + "' does not have required sections\n";
        if (std::string(row.message) == "lacks")
            want = "**Error: file `" + path + "' lacks needed features\n";
        EXPECT_EQ(r.message, want);
        // No failure may leave a feature behind, not even one found late, such as a missing
        // section 5.
        EXPECT_EQ(r.features_after, r.features_before);
        EXPECT_EQ(lumi_test::open_fd_count(), fds);
        EXPECT_EQ(lumi_test::mapping_count(), maps);
        featureset_delete(f);
    }
}

// Tables and files that look odd but must load without a message. An entry with offset 0 counts as
// absent, so neither its id nor its size is held against the file.
TEST(VoxdbLoad, TableEntriesAndFileSizes) {
    struct Row {
        const char *what;
        std::function<std::vector<uint8_t>(VoxdbWriter &)> make;
    };
    std::vector<Row> rows = {
        // 10 sections and 2 more entries: 12.
        {"12 entries",
         [](VoxdbWriter &w) {
             w.add_table_entry({40, 0, 0});
             // With this entry the table reaches 12, the largest count accepted here; the size 7
             // is ignored because the offset is 0.
             w.add_table_entry({41, 0, 7});
             return w.build();
         }},
        {"absent id 40",
         [](VoxdbWriter &w) {
             w.add_table_entry({40, 0, 12});
             return w.build();
         }},
        {"absent entry larger than the file",
         [](VoxdbWriter &w) {
             w.add_table_entry({40, 0, 1u << 30});
             return w.build();
         }},
        {"bytes after the last section",
         [](VoxdbWriter &w) {
             auto b = w.build();
             // Sections must end within the file, but the file need not end with the last section.
             b.resize(b.size() + 5000, 0xee);
             return b;
         }},
    };
    for (Row &row : rows) {
        SCOPED_TRACE(row.what);
        std::string path = lumi_test::temp_dir("ok") + "/db";
        VoxdbWriter w = complete_writer();
        lumi_test::write_bytes(row.make(w), path);
        features *f = voice_features();
        LoadResult r = load(f, path);
        EXPECT_NE(r.db, nullptr) << r.message;
        EXPECT_EQ(r.message, "");
        featureset_delete(f);
    }
}

TEST(VoxdbLoad, LastDuplicateEntryWins) {
    std::string path = lumi_test::temp_dir("dup") + "/db";
    VoxdbWriter w = complete_writer();
    // The writer already has a section 6, so this adds a second entry with the same id. Offset 16
    // lies inside the header, which is in range and cannot be mistaken for where the real section
    // 6 is.
    w.add_table_entry({6, 16, 8});
    lumi_test::write_db(w, path);
    // Opened directly, with no feature to hold the record, so the test has to call voxdb_close
    // itself.
    voxdb *db = voxdb_open(path.c_str());
    ASSERT_NE(db, nullptr);
    // Sections are pointers into the mapping, not copies, so the winning entry can be told by its
    // distance from the start.
    EXPECT_EQ(db->section6, static_cast<const uint8_t *>(db->mapping->start) + 16);
    voxdb_close(db);
}

// The header form chosen by ddxv = false. Here audio_setup stays null, whereas in the other form
// PublishesRecordAndFeatures finds section 2 there.
TEST(VoxdbLoad, CdxvHeaderForm) {
    std::string path = lumi_test::temp_dir("cdxv") + "/db";
    VoxdbWriter w = complete_writer();
    w.ddxv = false;
    for (uint32_t id : {8u, 9u, 10u}) w.remove_section(id);
    w.add_diphone("a-t", {raw_unit({7, 8})});
    lumi_test::write_db(w, path);
    features *f = voice_features(true);
    LoadResult r = load(f, path);
    ASSERT_NE(r.db, nullptr) << r.message;
    EXPECT_EQ(r.db->diphone_count, 1);
    EXPECT_EQ(r.db->db->audio_setup, nullptr);
    EXPECT_EQ(r.db->content_index, 0);
    featureset_delete(f);
    // Without a tree of the voice's own it lacks the tree sections.
    f = voice_features(false);
    // The file is the same as in the first load; only the voice's tree is gone, so the error comes
    // from that alone.
    r = load(f, path);
    EXPECT_EQ(r.db, nullptr);
    EXPECT_EQ(r.message, "**Error: file `" + path + "' does not have required sections\n");
    featureset_delete(f);
}

// An "@" and the digits after it are removed from both names, even when no digits follow. The
// names then match if they are equal or if one continues the other with "_". So "vox@17_is_lumi_x"
// becomes "vox_is_lumi_x" and matches "vox_is_lumi", while "vox_is_lumix" does not because an x
// follows. The rule works in both directions, and a null voice name matches the name tried here.
TEST(VoxdbNames, Matching) {
    struct Case {
        const char *voice, *db;
        int match;
    } cases[] = {
        {"vox_is_lumi", "vox_is_lumi", 1},
        {"vox_is_lumi", "vox@17_is_lumi_x", 1},
        {"vox_is_lumi", "vox_is_lumix", 0},
        {"vox_is_lumi", "vox_is_lumi_22k", 1},
        {"vox_is_lumi_22k", "vox_is_lumi", 1},
        {"vox_is_lumi", "vox@_is_lumi", 1},
        {"vox_is_lumi", "vox_is_lum", 0},
        {nullptr, "anything", 1},
        {"vox_is_lumi", "", 0},
        {"vox@3abc", "vox@44abc", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(voxdb_names_match(c.voice, c.db), c.match)
            << (c.voice ? c.voice : "(null)") << " / " << c.db;
    // The plain name is a new string that the caller frees.
    char *p = voxdb_plain_name("vox@17_is_lumi_x");
    EXPECT_STREQ(p, "vox_is_lumi_x");
    mem_free(p);

    // The same rule seen through a whole load: one name that matches and one that does not, both
    // without a message.
    for (const char *name : {"vox@17_is_lumi_x", "vox_is_lumix"}) {
        std::string path = lumi_test::temp_dir("name") + "/db";
        VoxdbWriter w = complete_writer();
        w.name = name;
        lumi_test::write_db(w, path);
        features *f = voice_features();
        LoadResult r = load(f, path);
        EXPECT_EQ(r.db != nullptr, std::string(name) == "vox@17_is_lumi_x") << name;
        EXPECT_EQ(r.message, "");
        featureset_delete(f);
    }
}

// The header's checksum must equal one item of the list, whatever its place; 1340036400, one below
// the first item, is refused. A list without ";" is a single item, and without the feature the
// header's value is not compared.
TEST(VoxdbLoad, ChecksumList) {
    std::string path = lumi_test::temp_dir("sum") + "/db";
    struct Case {
        const char *list;
        int32_t header;
        bool accept;
    } cases[] = {
        {kChecksums, 1340036401, true},  {kChecksums, -1186201263, true},
        {kChecksums, -309447161, true},  {kChecksums, 905527812, true},
        {kChecksums, 1340036400, false}, {"77", 77, true},
        {"77", 1340036401, false},       {nullptr, 5, true},
    };
    for (const Case &c : cases) {
        VoxdbWriter w = complete_writer();
        w.checksum = c.header;
        // Each case rewrites the same file. The feature set of the case before has been deleted by
        // then, so no mapping of the old content is still in use.
        lumi_test::write_db(w, path);
        features *f = voice_features();
        if (c.list)
            featureset_set_string(f, "checksum", c.list);
        else
            featureset_drop(f, "checksum");
        LoadResult r = load(f, path);
        EXPECT_EQ(r.db != nullptr, c.accept) << (c.list ? c.list : "(none)") << " " << c.header;
        EXPECT_EQ(r.message, "");
        featureset_delete(f);
    }
}

TEST(VoxdbLoad, ContentIndexAndOptions) {
    // Builds section 7 from 32-byte entries, each a name padded with zeros. A name must be shorter
    // than 32 bytes to keep a zero after it.
    auto directory = [](std::vector<const char *> names) {
        std::vector<uint8_t> b;
        for (const char *n : names) {
            std::vector<uint8_t> e(32, 0);
            std::memcpy(e.data(), n, std::strlen(n));
            b.insert(b.end(), e.begin(), e.end());
        }
        return b;
    };
    struct Case {
        // The expected index is the position in the list, so "content" in third place gives 2. An
        // empty directory still loads, with index -1 and count 0.
        std::vector<const char *> names;
        int32_t want;
    } cases[] = {
        {{"joinfeat", "pmarks", "content"}, 2},
        {{"joinfeat", "contents"}, -1},  // "content" must end at byte 7
        {{}, -1},
    };
    for (const Case &c : cases) {
        std::string path = lumi_test::temp_dir("dir") + "/db";
        VoxdbWriter w = complete_writer();
        w.set_section(7, directory(c.names));
        lumi_test::write_db(w, path);
        features *f = voice_features();
        LoadResult r = load(f, path);
        ASSERT_NE(r.db, nullptr) << r.message;
        EXPECT_EQ(r.db->content_index, c.want);
        EXPECT_EQ(r.db->directory_count, c.names.size());
        featureset_delete(f);
    }
    // Options: a first u32 of 0 leaves pitch marks off; a section too short
    // for its u32 counts as no options.
    for (auto [bytes, want] :
         {std::pair<std::vector<uint8_t>, int>{{0, 0, 0, 0}, 0}, {{0, 0, 0, 2}, 1}, {{7}, 0}}) {
        std::string path = lumi_test::temp_dir("opt") + "/db";
        VoxdbWriter w = complete_writer();
        w.set_section(11, bytes);
        lumi_test::write_db(w, path);
        features *f = voice_features();
        LoadResult r = load(f, path);
        ASSERT_NE(r.db, nullptr) << r.message;
        // The value is reduced to 0 or 1: the bytes 0, 0, 0, 2 read as 0x02000000 on a
        // little-endian machine and publish 1, so testing the first byte alone would give the
        // wrong answer.
        EXPECT_EQ(featureset_int(f, "pitchmarks_on_fly"), want);
        featureset_delete(f);
    }
}

// The "diphonedb" value holds the mapping and its descriptor. Dropping it closes both, and the
// features that remain in the set do not keep them open.
TEST(VoxdbLoad, ReleasingTheValueUnmaps) {
    std::string path = lumi_test::temp_dir("rel") + "/db";
    lumi_test::write_db(complete_writer(), path);
    // Counted after the write, so that only the load and the release can move the numbers.
    int fds = lumi_test::open_fd_count();
    int maps = lumi_test::mapping_count();
    features *f = voice_features();
    ASSERT_NE(load(f, path).db, nullptr);
    EXPECT_EQ(lumi_test::open_fd_count(), fds + 1);  // the mapping keeps its file open
    EXPECT_GT(lumi_test::mapping_count(), maps);
    featureset_drop(f, "diphonedb");
    EXPECT_EQ(lumi_test::open_fd_count(), fds);
    EXPECT_EQ(lumi_test::mapping_count(), maps);
    featureset_delete(f);
}

TEST(MapFile, WholeFileAndFailures) {
    std::string path = lumi_test::temp_dir("map") + "/f";
    lumi_test::write_bytes({10, 20, 30, 40, 50}, path);
    // Passing zero for both numbers maps the whole file, as the length of 5 below shows.
    file_mapping *m = map_file(path.c_str(), 0, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->length, 5u);
    EXPECT_EQ(static_cast<const uint8_t *>(m->start)[4], 50);
    EXPECT_GE(m->file, 0);
    unmap_file(m);
    EXPECT_EQ(map_file("/no/such/file", 0, 0), nullptr);
    std::string empty = lumi_test::temp_dir("map") + "/empty";
    lumi_test::write_bytes({}, empty);
    // An empty file has nothing to map and counts as a failure, just like a missing one.
    EXPECT_EQ(map_file(empty.c_str(), 0, 0), nullptr);
    // Null must be accepted and do nothing.
    unmap_file(nullptr);
}

// ---- diphone index ------------------------------------------------------------
namespace {
// A record over a hand-made index of 20-byte entries.
struct Index {
    // Backs rec.index, which points into this buffer. A copied Index would still point at the
    // buffer of the first one, so the tests use each object in place.
    std::vector<uint8_t> bytes;
    diphonedb rec{};
    // Names must be passed in ascending byte order, because nothing here sorts them and the search
    // relies on it.
    explicit Index(std::vector<std::string> names) {
        for (const std::string &n : names) {
            std::vector<uint8_t> e(20, 0);
            // At most 20 bytes are copied, so a long name can fill the entry and leave no zero at
            // its end.
            std::memcpy(e.data(), n.data(), std::min<size_t>(n.size(), 20));
            bytes.insert(bytes.end(), e.begin(), e.end());
        }
        rec.index = bytes.data();
        rec.diphone_count = static_cast<int32_t>(names.size());
    }
};
}  // namespace

TEST(DiphoneIndex, BinarySearch) {
    Index one({"a-t"});
    EXPECT_EQ(diphone_index_find(&one.rec, "a-t"), 0);
    // The misses lie on both sides of the entry, and "a-" and "a-tt" are a prefix and an extension
    // of it, so only a comparison of whole names passes.
    for (const char *miss : {"a-s", "a-u", "a-", "a-tt", ""})
        EXPECT_EQ(diphone_index_find(&one.rec, miss), -1) << miss;
    Index three({"a-t", "b-t", "c-t"});
    // Both ends and the middle are looked up, which catches a search whose bounds are off by one.
    EXPECT_EQ(diphone_index_find(&three.rec, "c-t"), 2);
    EXPECT_EQ(diphone_index_find(&three.rec, "a-t"), 0);
    EXPECT_EQ(diphone_index_find(&three.rec, "b-t"), 1);
    // With a count of 0 the search must give up before it reads an entry, since the empty vector
    // may have no buffer at all.
    Index none({});
    EXPECT_EQ(diphone_index_find(&none.rec, "a-t"), -1);
    // Unsigned byte order: "\xe1-t" (á) sorts after "z-t".
    Index high({"a-t", "z-t", "\xe1-t"});
    EXPECT_EQ(diphone_index_find(&high.rec, "\xe1-t"), 2);
    EXPECT_EQ(diphone_index_find(&high.rec, "z-t"), 1);
}

TEST(DiphoneIndex, NamesFillingTheWholeEntry) {
    // Twenty name bytes and no zero: the name ends with the entry.
    std::string full(20, 'q');
    Index idx({"a-t", full, "r-t"});
    EXPECT_EQ(diphone_index_find(&idx.rec, full.c_str()), 1);
    // The first 20 bytes agree, so the search must notice that the wanted name goes on after the
    // entry has ended.
    EXPECT_EQ(diphone_index_find(&idx.rec, (full + "q").c_str()), -1);
    // Here the entry is the longer one: its twentieth byte is "q" where the wanted name already
    // ends.
    EXPECT_EQ(diphone_index_find(&idx.rec, full.substr(0, 19).c_str()), -1);
    // The last entry of an index whose bytes end right after it.
    Index last({"a-t", full});
    // The vector inside last grew by insertion and may have spare room behind it. This copy is
    // made in one step from 40 bytes, so a memory checker can catch a read beyond the last entry.
    std::vector<uint8_t> exact(last.bytes.begin(), last.bytes.end());
    last.rec.index = exact.data();
    EXPECT_EQ(diphone_index_find(&last.rec, full.c_str()), 1);
}

// Names are added out of order on purpose: the writer has to sort them by unsigned bytes, or the
// loader's binary search would miss entries.
TEST(DiphoneIndex, WriterSortsTheIndex) {
    std::string path = lumi_test::temp_dir("sort") + "/db";
    VoxdbWriter w = complete_writer();
    for (const char *n : {"t-a", "a-t", "pau-s", "\xe1-r", "a-s"})
        w.add_diphone(n, {raw_unit({1})});
    lumi_test::write_db(w, path);
    features *f = voice_features();
    LoadResult r = load(f, path);
    ASSERT_NE(r.db, nullptr);
    const char *sorted[] = {"a-s", "a-t", "pau-s", "t-a", "\xe1-r"};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(diphone_index_find(r.db, sorted[i]), i) << sorted[i];
        // Works as a C string because these names are short and a zero follows them within the
        // name field.
        EXPECT_STREQ(reinterpret_cast<const char *>(diphone_index_entry(r.db, i)), sorted[i]);
    }
    // Entry bytes after the name: first unit and unit count.
    uint32_t first, count;
    // Units are numbered in sorted order, not in the order of adding. "\xe1-r" was added fourth
    // but sorts last, and the four entries before it have one unit each, so its first unit is 4
    // and not 3.
    std::memcpy(&first, diphone_index_entry(r.db, 4) + 12, 4);
    std::memcpy(&count, diphone_index_entry(r.db, 4) + 16, 4);
    EXPECT_EQ(first, 4u);
    EXPECT_EQ(count, 1u);
    featureset_delete(f);
}
