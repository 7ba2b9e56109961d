// The shared allocator, private heaps, messages and the end of the process.
#include <malloc.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/val.h"

namespace lumi {

void lumi_fatal() {
    // _exit rather than exit: the process ends where the fault was found,
    // without running the host's exit handlers on inconsistent state.
    std::fflush(stderr);
    _exit(-1);
}

void lumi_fatal_at(const char *file, int line, const char *format, ...) {
    std::fputs("voice_is_lumi: fatal: ", stderr);
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stderr, format, ap);
    va_end(ap);
    std::fprintf(stderr, " (%s:%d)\n", file, line);
    lumi_fatal();
}

void print_message(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stderr, format, ap);
    va_end(ap);
}

// Byte size of count x size, ending the process on a negative count or
// size or a product that does not fit in 32 bits. A count of 0 is 1.
static size_t block_bytes(int64_t count, int64_t size) {
    if (count < 0 || size < 0) LUMI_FATAL("allocation with a negative count or size");
    if (count == 0) count = 1;
    if (size != 0 && count > INT32_MAX / size) LUMI_FATAL("allocation over 2 GiB");
    int64_t n = count * size;
    return n == 0 ? 1 : static_cast<size_t>(n);
}

// Process-heap blocks are plain C heap blocks, so the host may free what the
// plug-in hands it (candidate graphs, tracks) with the same heap.
void *mem_alloc(int64_t count, int64_t size) {
    void *p = std::calloc(1, block_bytes(count, size));
    if (!p) LUMI_FATAL("out of memory");
    return p;
}

void *mem_alloc_unset(int64_t count, int64_t size) {
    const size_t n = block_bytes(count, size);
    void *p = std::malloc(n);
    if (!p) LUMI_FATAL("out of memory");
    const size_t usable = malloc_usable_size(p);
    if (usable > n) std::memset(static_cast<char *>(p) + n, 0, usable - n);
    return p;
}

void *mem_realloc(void *block, int64_t count, int64_t size) {
    size_t n = block_bytes(count, size);
    if (!block) return mem_alloc(count, size);
    // The bytes between a block's size and its usable size are kept zero, so
    // everything past the old usable size is what needs clearing.
    size_t old_usable = malloc_usable_size(block);
    void *p = std::realloc(block, n);
    if (!p) LUMI_FATAL("out of memory");
    size_t usable = malloc_usable_size(p);
    char *bytes = static_cast<char *>(p);
    if (usable > old_usable) std::memset(bytes + old_usable, 0, usable - old_usable);
    if (usable > n) std::memset(bytes + n, 0, usable - n);
    return p;
}

void mem_free(void *block) { std::free(block); }

// ---- private heaps ------------------------------------------------------------
// Every block carries a header naming its heap, so the heap can check that a
// free is its own (a second free of a block is caught too). Small blocks (an
// utterance makes hundreds of thousands: items, contents, feature entries)
// come from chunks the heap takes from the C heap, by a bump pointer, and a
// block given back is kept on a list of its size for the next one; large
// blocks are C heap blocks of their own, linked into the heap's list.
// Destroying the heap gives back its chunks and large blocks. Under
// AddressSanitizer every block is a C heap block of its own, so the
// sanitizer sees each one.
struct heap_block {
    lumi_heap *owner;
    heap_block *prev;
    heap_block *next;
    size_t bytes;
};
static_assert(sizeof(heap_block) % alignof(max_align_t) == 0, "blocks stay aligned");

constexpr size_t kGrain = alignof(max_align_t);  // small sizes are multiples of this
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kSmallMax = 0;  // every block its own
#else
constexpr size_t kSmallMax = 256;
#endif
constexpr size_t kSizeClasses = kSmallMax / kGrain + 1;
constexpr size_t kChunkBytes = 64 * 1024;

// A chunk's first bytes link it to the heap's other chunks.
struct heap_chunk {
    heap_chunk *next;
    size_t pad;
};
static_assert(sizeof(heap_chunk) % alignof(max_align_t) == 0, "blocks stay aligned");

}  // namespace lumi

// The private heap include/lumi/core.h declares opaque, so at global scope.
struct lumi_heap {
    lumi::heap_block *blocks;  // large blocks
    lumi::heap_chunk *chunks;
    char *free_from, *free_to;  // the unused part of the newest chunk
    lumi::heap_block *given_back[lumi::kSizeClasses];  // small blocks freed, by size class
};

namespace lumi {

lumi_heap *heap_create() { return static_cast<lumi_heap *>(mem_alloc(1, sizeof(lumi_heap))); }

void heap_destroy(lumi_heap *heap) {
    if (!heap) return;
    for (heap_block *b = heap->blocks; b;) {
        heap_block *next = b->next;
        std::free(b);
        b = next;
    }
    for (heap_chunk *c = heap->chunks; c;) {
        heap_chunk *next = c->next;
        std::free(c);
        c = next;
    }
    mem_free(heap);
}

namespace {

// A small block of size class k (k grains of payload), not yet cleared.
heap_block *small_block(lumi_heap *heap, size_t k) {
    if (heap_block *b = heap->given_back[k]) {
        heap->given_back[k] = b->next;
        return b;
    }
    const size_t bytes = sizeof(heap_block) + k * kGrain;
    if (static_cast<size_t>(heap->free_to - heap->free_from) < bytes) {
        auto *c = static_cast<heap_chunk *>(std::malloc(kChunkBytes));
        if (!c) LUMI_FATAL("out of memory");
        c->next = heap->chunks;
        heap->chunks = c;
        heap->free_from = reinterpret_cast<char *>(c + 1);
        heap->free_to = reinterpret_cast<char *>(c) + kChunkBytes;
    }
    auto *b = reinterpret_cast<heap_block *>(heap->free_from);
    heap->free_from += bytes;
    return b;
}

}  // namespace

void *heap_alloc(lumi_heap *heap, int64_t count, int64_t size) {
    if (!heap) return mem_alloc(count, size);
    size_t n = block_bytes(count, size);
    heap_block *b;
    if (n <= kSmallMax) {
        const size_t k = (n + kGrain - 1) / kGrain;
        b = small_block(heap, k);
        std::memset(b + 1, 0, k * kGrain);
        b->prev = b->next = nullptr;
    } else {
        b = static_cast<heap_block *>(std::calloc(1, sizeof(heap_block) + n));
        if (!b) LUMI_FATAL("out of memory");
        b->next = heap->blocks;
        if (heap->blocks) heap->blocks->prev = b;
        heap->blocks = b;
    }
    b->owner = heap;
    b->bytes = n;
    return b + 1;
}

void heap_free(lumi_heap *heap, void *block) {
    if (!heap) {
        mem_free(block);
        return;
    }
    if (!block) return;
    heap_block *b = static_cast<heap_block *>(block) - 1;
    if (b->owner != heap) LUMI_FATAL("heap_free of a block from another heap");
    b->owner = nullptr;
    if (b->bytes <= kSmallMax) {
        const size_t k = (b->bytes + kGrain - 1) / kGrain;
        b->next = heap->given_back[k];
        heap->given_back[k] = b;
        return;
    }
    if (b->prev)
        b->prev->next = b->next;
    else
        heap->blocks = b->next;
    if (b->next) b->next->prev = b->prev;
    std::free(b);
}

}  // namespace lumi
