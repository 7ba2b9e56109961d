// Loading the voice's database into its features: path choice, name and
// checksum matching, the published features and the diphonedb value.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/val.h"
#include "voxdb/voxdb.h"

namespace lumi {

// Finds a voice's database file, checks that it belongs to the voice and publishes it in the
// feature set. voxdb_load takes the path from voxdb_path, opens the file, compares name and
// checksum, and tests for the needed sections before it builds a record or changes a feature. The
// record borrows its name and section pointers from the open database, so they hold only until
// diphonedb_delete closes it. diphone_index_find then searches the index through that record.
char *voxdb_path(const features *f, const char *voxdir) {
    const char *name = featureset_string_default(f, "name", nullptr);
    if (!voxdir) return string_copy(name);
    struct stat st;
    // A location that is missing or not a directory is taken as the database file itself, and
    // opening it decides whether it is usable.
    if (stat(voxdir, &st) != 0 || !S_ISDIR(st.st_mode)) return string_copy(voxdir);
    const char *dbname = featureset_string_default(f, "voxdbname", name);
    const char *checksum = featureset_string_default(f, "checksum", nullptr);
    if (!dbname || !checksum) return string_copy(voxdir);
    const char *format = featureset_string_default(f, "voxdb_format", "22v");
    const char *semi = std::strchr(checksum, ';');
    // Only the first checksum of the list names the directory level. With location "d", name
    // "voxa", checksum "12;34" and the default format, the path is "d/voxa/12/voxa22v".
    int level = semi ? static_cast<int>(semi - checksum) : static_cast<int>(std::strlen(checksum));
    // This first call only measures; its result leaves out the closing zero, hence the n + 1
    // below.
    int n = std::snprintf(nullptr, 0, "%s/%s/%.*s/%s%s", voxdir, dbname, level, checksum, dbname,
                          format);
    char *path = static_cast<char *>(mem_alloc(n + 1, 1));
    std::snprintf(path, n + 1, "%s/%s/%.*s/%s%s", voxdir, dbname, level, checksum, dbname, format);
    return path;
}

// Drops the "@" and the digits after it, so "vox@22abc" becomes "voxabc"; other names are copied
// as they are. The caller frees the result.
char *voxdb_plain_name(const char *s) {
    if (!string_has_prefix(s, "vox@")) return string_copy(s);
    const char *p = s + 4;
    while (*p >= '0' && *p <= '9') p++;
    size_t n = std::strlen(p);
    // The 4 extra bytes hold "vox" and the closing zero. Neither memcpy writes that zero, so this
    // depends on mem_alloc returning cleared memory.
    char *out = static_cast<char *>(mem_alloc(static_cast<int64_t>(n) + 4, 1));
    std::memcpy(out, "vox", 3);
    std::memcpy(out + 3, p, n);
    return out;
}

// a continues b with "_" right after b's last character.
static bool extends_with_underscore(const char *a, const char *b) {
    size_t n = std::strlen(b);
    return std::strncmp(a, b, n) == 0 && a[n] == '_';
}

// A null wanted name accepts any database. Otherwise the plain names must be equal or one must
// extend the other at an underscore: "voxabc" matches "voxabc_x" in either order, but not
// "voxabcd".
int voxdb_names_match(const char *a, const char *b) {
    if (!a) return 1;
    if (!b) return 0;
    if (std::strcmp(a, b) == 0) return 1;
    char *pa = voxdb_plain_name(a);
    char *pb = voxdb_plain_name(b);
    int match = std::strcmp(pa, pb) == 0 || extends_with_underscore(pa, pb) ||
                extends_with_underscore(pb, pa);
    mem_free(pa);
    mem_free(pb);
    return match;
}

// Accepts the header checksum when it is one of the ";"-separated numbers.
static bool checksum_listed(const char *list, int32_t checksum) {
    if (!list) return true;
    const char *p = list;
    for (;;) {
        // strtoll stops at the semicolon, so each pass reads one number. The header value is a
        // signed 32-bit number: -1 in the list can match, 4294967295 cannot.
        long long v = std::strtoll(p, nullptr, 10);
        if (v == checksum) return true;
        const char *semi = std::strchr(p, ';');
        if (!semi) return false;
        p = semi + 1;
    }
}

void diphonedb_delete(void *record) {
    if (!record) return;
    diphonedb *d = static_cast<diphonedb *>(record);
    // This unmaps the file and frees the name, so every pointer borrowed by the record dies here.
    voxdb_close(d->db);
    mem_free(d);
}

static int32_t content_entry(const voxdb *db) {
    const uint8_t *dir = static_cast<const uint8_t *>(db->directory);
    // The INT32_MAX bound keeps the position within the return type. Comparing 8 bytes takes in
    // the zero after "content", so a longer name with that beginning does not match.
    for (uint64_t i = 0; i < db->directory_count && i <= INT32_MAX; i++)
        if (std::memcmp(dir + VOXDB_DIRECTORY_ENTRY_SIZE * i, "content", 8) == 0)
            return static_cast<int32_t>(i);
    return -1;
}

diphonedb *voxdb_load(features *f, const char *voxdir) {
    const char *name = featureset_string_default(f, "name", nullptr);
    const char *checksums = featureset_string_default(f, "checksum", nullptr);
    char *path = voxdb_path(f, voxdir);
    voxdb *db = voxdb_open(path);
    if (!db) {
        print_message(kVoxdbCannotOpen, path ? path : "");
        mem_free(path);
        return nullptr;
    }
    diphonedb *rec = nullptr;
    // Read before any feature is set: a voice that brings its own "zdur_cart" needs no duration
    // sections, and its tree is not replaced below.
    bool has_tree = featureset_has(f, "zdur_cart");
    if (!voxdb_names_match(name, db->name) || !checksum_listed(checksums, db->checksum)) {
        // Not this voice's database: rejected without a message.
    } else if (!has_tree && (!db->dur_nodes || !db->dur_strings || !db->dur_stats)) {
        print_message("**Error: file `%s' does not have required sections\n", path);
    } else if (!db->index || !db->section4 || !db->section5 || !db->section6 || !db->directory) {
        print_message("**Error: file `%s' lacks needed features\n", path);
    } else {
        rec = static_cast<diphonedb *>(mem_alloc(1, sizeof(diphonedb)));
    }
    // A null record stands for all three refusals, which share this clean-up and leave the
    // features untouched.
    if (!rec) {
        voxdb_close(db);
        mem_free(path);
        return nullptr;
    }
    rec->name = db->name;
    rec->checksum = db->checksum;
    rec->diphone_count = static_cast<int32_t>(db->diphone_count);
    rec->index = db->index;
    rec->section4 = db->section4;
    rec->section5 = db->section5;
    rec->section6 = db->section6;
    rec->directory = db->directory;
    rec->directory_count = db->directory_count;
    rec->db = db;
    rec->content_index = content_entry(db);

    // The value points at the dur_stats member inside the open database, so it must not be used
    // after the database is closed.
    if (!has_tree) featureset_set(f, "zdur_cart", make_typed_value(VT_ZDUR_CART, &db->dur_stats));
    featureset_set_int(f, "sample_rate", db->sample_rate);
    featureset_set(f, "diphonedb", make_typed_value(VT_DIPHONEDB, rec));
    int32_t on_fly = 0;
    // memcpy reads the number without requiring alignment in the mapped file. Without an options
    // section on_fly stays 0, and any nonzero number is published as 1.
    if (db->options) std::memcpy(&on_fly, db->options, sizeof on_fly);
    featureset_set_int(f, "pitchmarks_on_fly", on_fly != 0 ? 1 : 0);
    mem_free(path);
    return rec;
}

// ---- diphone index --------------------------------------------------------------
// Compares a key with an entry's name, which ends at its zero byte or at the
// end of its 20-byte entry, whichever comes first.
static int compare_entry_name(const char *key, const uint8_t *entry) {
    // Bytes are compared unsigned, so those above 127 sort after ASCII whatever the sign of char;
    // the index order must agree.
    const uint8_t *k = reinterpret_cast<const uint8_t *>(key);
    for (int i = 0; i < VOXDB_INDEX_ENTRY_SIZE; i++) {
        if (k[i] != entry[i]) return k[i] < entry[i] ? -1 : 1;
        if (k[i] == 0) return 0;
    }
    // Reached when all 20 bytes agree and none is zero. The key equals the entry only if it ends
    // here; a longer key sorts after it.
    return k[VOXDB_INDEX_ENTRY_SIZE] == 0 ? 0 : 1;
}

// Returns the entry's position, or -1 for a null key, an empty index or an unlisted name. The
// halving relies on entries sorted by compare_entry_name: with 5 entries it tries position 2, and
// a larger key moves it on to 4.
int64_t diphone_index_find(const diphonedb *d, const char *key) {
    uint32_t n = static_cast<uint32_t>(d->diphone_count);
    if (n == 0 || !key) return -1;
    const uint8_t *index = static_cast<const uint8_t *>(d->index);
    uint32_t lo = 0, hi = n;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        int c =
            compare_entry_name(key, index + static_cast<uint64_t>(VOXDB_INDEX_ENTRY_SIZE) * mid);
        if (c == 0) return mid;
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return -1;
}

}  // namespace lumi
