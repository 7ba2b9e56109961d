// The voice database loader: finding the file, reading and checking its
// header and section table, mapping it, and publishing the result in the
// voice's features. Also the diphone index search.
#pragma once

#include <cstdint>

#include "lumi/core.h"
#include "lumi/voxdb.h"

namespace lumi {

// Loads the database for the voice whose "name", "voxdbname", "checksum",
// "voxdb_format" (and possibly "zdur_cart") features are set. On success the
// features gain "sample_rate", "diphonedb", "pitchmarks_on_fly" and, when
// absent, "zdur_cart"; the record is returned. On failure a "**Error: "
// message is printed where one applies, the features are unchanged and the
// result is null.
diphonedb *voxdb_load(features *f, const char *voxdir);

// The path to open for voxdir (a directory, a file, or null). New text or null.
char *voxdb_path(const features *f, const char *voxdir);

// Opens path and reads the header and the section table. Returns the open
// file descriptor, or -1 with nothing left open. *table is a new array of
// *count entries (free with mem_free).
int voxdb_read_header(const char *path, voxdb_header *header, voxdb_section **table, int *count);

// Sample rates a database may have: the decoders' output rates span these,
// and every count of samples the host derives from the rate stays bounded.
constexpr int32_t kVoxdbMinSampleRate = 8000;
constexpr int32_t kVoxdbMaxSampleRate = 48000;

// Opens and maps a database; null when the file is unreadable or malformed
// (this includes a sample rate outside kVoxdbMinSampleRate to
// kVoxdbMaxSampleRate).
voxdb *voxdb_open(const char *path);
void voxdb_close(voxdb *db);  // unmaps and frees; null does nothing

int voxdb_names_match(const char *voice_name, const char *db_name);
char *voxdb_plain_name(const char *s);

// Maps length bytes of path from offset (length 0: the whole file).
file_mapping *map_file(const char *path, uint64_t offset, uint64_t length);
void unmap_file(file_mapping *m);

// The delete of a "diphonedb" value's payload: closes the database object
// (when present) and frees the record.
void diphonedb_delete(void *record);

// The message of a database that cannot be opened or is malformed.
extern const char kVoxdbCannotOpen[];

// Binary search of the diphone index; the entry number or -1.
int64_t diphone_index_find(const diphonedb *db, const char *key);

// The 20-byte index entry number i.
inline const uint8_t *diphone_index_entry(const diphonedb *db, int64_t i) {
    return static_cast<const uint8_t *>(db->index) + VOXDB_INDEX_ENTRY_SIZE * i;
}

}  // namespace lumi
