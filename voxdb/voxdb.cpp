// Finding, checking and mapping the voice database file.
#include "voxdb/voxdb.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/audio.h"
#include "core/val.h"

namespace lumi {

const char kVoxdbCannotOpen[] = "**Error: cannot open or incorrect file `%s'\n";

// ---- file mapping -------------------------------------------------------------
// The view is shared with the file: the voice reads the file itself, for as
// long as it is registered. A database must therefore be replaced by
// renaming a new file over it (the mapping keeps the old one), never by
// rewriting it in place: pages past the end of a file truncated under the
// mapping raise SIGBUS on the next read, which no check at load time can
// prevent.
file_mapping *map_file(const char *path, uint64_t offset, uint64_t length) {
    if (!path) return nullptr;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || length > UINT64_MAX - offset) {
        close(fd);
        return nullptr;
    }
    uint64_t size = static_cast<uint64_t>(st.st_size);
    if (length == 0) length = offset < size ? size - offset : 0;
    void *start =
        length == 0 ? MAP_FAILED
                    : mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(offset));
    if (start == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    file_mapping *m = static_cast<file_mapping *>(mem_alloc(1, sizeof(file_mapping)));
    m->start = start;
    m->file = fd;
    m->length = length;
    m->mapping = -1;
    return m;
}

void unmap_file(file_mapping *m) {
    if (!m) return;
    if (m->start) munmap(m->start, m->length);
    if (m->mapping >= 0) close(static_cast<int>(m->mapping));
    if (m->file >= 0) close(static_cast<int>(m->file));
    mem_free(m);
}

// ---- header and table -----------------------------------------------------------
static bool read_fully(int fd, void *buf, size_t n) {
    uint8_t *p = static_cast<uint8_t *>(buf);
    while (n > 0) {
        ssize_t r = read(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

int voxdb_read_header(const char *path, voxdb_header *h, voxdb_section **table, int *count) {
    *table = nullptr;
    *count = 0;
    if (!path) return -1;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    std::memset(h, 0, sizeof *h);
    bool cdxv = false;
    if (!read_fully(fd, h, sizeof *h)) goto fail;
    cdxv = std::memcmp(h->magic, "CDXV", 4) == 0;
    if (!cdxv && std::memcmp(h->magic, "DDXV", 4) != 0) goto fail;
    if (!cdxv && h->u.table.version != 1) goto fail;
    h->name[31] = 0;
    if (cdxv) {
        *table = static_cast<voxdb_section *>(mem_alloc(7, sizeof(voxdb_section)));
        for (int i = 0; i < 7; i++) {
            (*table)[i].id = static_cast<uint32_t>(i + 1);
            (*table)[i].offset = h->u.pairs[2 * i];
            (*table)[i].size = h->u.pairs[2 * i + 1];
        }
        *count = 7;
        return fd;
    }
    if (h->u.table.count > VOXDB_MAX_SECTIONS) goto fail;
    *table = static_cast<voxdb_section *>(mem_alloc(h->u.table.count, sizeof(voxdb_section)));
    if (!read_fully(fd, *table, h->u.table.count * sizeof(voxdb_section))) {
        mem_free(*table);
        *table = nullptr;
        goto fail;
    }
    *count = static_cast<int>(h->u.table.count);
    return fd;
fail:
    close(fd);
    return -1;
}

// ---- open and close ---------------------------------------------------------------
void voxdb_close(voxdb *db) {
    if (!db) return;
    unmap_file(db->mapping);
    mem_free(db->path);
    mem_free(db->name);
    mem_free(db);
}

static const voxdb_section *first_with_id(const voxdb_section *t, int n, uint32_t id) {
    for (int i = 0; i < n; i++)
        if (t[i].id == id) return &t[i];
    return nullptr;
}

// Stores the pointer of a present section in its member.
static void set_section(voxdb *db, const voxdb_section &s, const uint8_t *base) {
    const uint8_t *p = base + s.offset;
    switch (s.id) {
        case 3:
            db->index = p;
            db->diphone_count = s.size / VOXDB_INDEX_ENTRY_SIZE;
            break;
        case 4:
            db->section4 = p;
            break;
        case 5:
            db->section5 = p;
            break;
        case 6:
            db->section6 = p;
            break;
        case 7:
            db->directory = p;
            db->directory_count = s.size / VOXDB_DIRECTORY_ENTRY_SIZE;
            break;
        case 8:
            db->dur_strings = p;
            break;
        case 9:
            db->dur_stats = p;
            break;
        case 10:
            db->dur_nodes = p;
            break;
        case 11:
            // Its first u32 is read; a shorter section would be read past its end.
            db->options = s.size >= 4 ? p : nullptr;
            break;
        default:
            break;  // 1 and 2 are taken from their first entries
    }
}

voxdb *voxdb_open(const char *path) {
    voxdb_header h;
    voxdb_section *table = nullptr;
    int count = 0;
    int fd = voxdb_read_header(path, &h, &table, &count);
    if (fd < 0) return nullptr;

    voxdb *db = static_cast<voxdb *>(mem_alloc(1, sizeof(voxdb)));
    db->path = string_copy(path);
    db->name = string_copy(h.name);
    db->sample_rate = h.sample_rate;
    db->checksum = h.checksum;

    const voxdb_section *s1 = first_with_id(table, count, 1);
    const voxdb_section *s2 = first_with_id(table, count, 2);
    const unit_audio_slots *slots = unit_audio_slots_for(h.coding);
    struct stat st;
    uint64_t file_size = 0, length = 0;
    // A rate outside the decoders' range would make every sample count the
    // host derives from it (pauses, silences, buffers) unbounded.
    const bool rate_ok =
        h.sample_rate >= kVoxdbMinSampleRate && h.sample_rate <= kVoxdbMaxSampleRate;
    bool ok = rate_ok && s1 && s2 && fstat(fd, &st) == 0;
    if (ok) file_size = static_cast<uint64_t>(st.st_size);
    for (int i = 0; ok && i < count; i++) {
        // Offset and size are summed as unsigned 32-bit numbers; the mapping
        // covers the largest end.
        uint32_t end = table[i].offset + table[i].size;
        if (end > length) length = end;
        if (table[i].offset == 0) continue;
        // A present section must lie wholly inside the file: one that wraps
        // around or reaches past the end would fault on first access.
        uint64_t end64 = static_cast<uint64_t>(table[i].offset) + table[i].size;
        if (end64 > UINT32_MAX || end64 > file_size) ok = false;
        if (table[i].id < 1 || table[i].id > 11) ok = false;
    }
    // Absent entries may claim sizes beyond the file; nothing reads there,
    // so the view stops at the end of the file.
    if (length > file_size) length = file_size;
    if (ok) ok = (db->mapping = map_file(path, 0, length)) != nullptr;
    if (ok) {
        const uint8_t *base = static_cast<const uint8_t *>(db->mapping->start);
        for (int i = 0; i < count; i++)
            if (table[i].offset != 0) set_section(db, table[i], base);
        db->info = base + s1->offset;
        db->info_size = s1->size;
        db->audio_setup_size = s2->size;
        // An absent set-up entry (offset 0) points at nothing, whatever its size.
        if (s2->size > 0 && s2->offset != 0) db->audio_setup = base + s2->offset;
    }
    mem_free(table);
    close(fd);
    if (ok && !slots) ok = false;
    if (!ok) {
        voxdb_close(db);
        return nullptr;
    }
    db->audio_init_func = slots->init;
    db->audio_free_func = slots->free;
    db->audio_track_func = slots->track;
    db->audio_samples_func = slots->samples;
    return db;
}

}  // namespace lumi
