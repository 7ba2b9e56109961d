// The shared allocator, private heaps and print_message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/val.h"

using namespace lumi;

namespace {

bool all_zero(const void *p, size_t n) {
    const unsigned char *b = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; i++)
        if (b[i]) return false;
    return true;
}

TEST(Alloc, BlocksAreZeroFilled) {
    for (int64_t count : {0, 1, 7, 1000}) {
        char *p = static_cast<char *>(mem_alloc(count, 3));
        size_t n = static_cast<size_t>(count ? count : 1) * 3;
        EXPECT_TRUE(all_zero(p, n));
        std::memset(p, 0x5A, n);  // the whole block is usable
        mem_free(p);
    }
    mem_free(mem_alloc(5, 0));
    mem_free(nullptr);
}

TEST(Alloc, ResizeKeepsOldBytesAndZeroFillsNewOnes) {
    char *p = static_cast<char *>(mem_realloc(nullptr, 10, 1));
    EXPECT_TRUE(all_zero(p, 10));
    std::memset(p, 'a', 10);
    p = static_cast<char *>(mem_realloc(p, 4, 1));  // shrink
    EXPECT_EQ(std::memcmp(p, "aaaa", 4), 0);
    for (int64_t n : {20, 300, 5000}) {
        p = static_cast<char *>(mem_realloc(p, n, 1));
        EXPECT_EQ(std::memcmp(p, "aaaa", 4), 0) << n;
        EXPECT_TRUE(all_zero(p + 4, static_cast<size_t>(n) - 4)) << n;
    }
    mem_free(p);
}

// A block left unset holds what its caller writes; grown afterwards, it is
// zero past those bytes like any other block, even where the memory it came
// from was dirty (a block of the same size freed just before, full of ones).
TEST(Alloc, UnsetBlocksGrowWithZerosPastWhatWasWritten) {
    for (int64_t n : {1, 13, 100, 4001}) {
        const size_t bytes = static_cast<size_t>(n);
        void *dirty = mem_alloc(n, 1);
        std::memset(dirty, 0xFF, bytes);
        mem_free(dirty);
        char *p = static_cast<char *>(mem_alloc_unset(n, 1));
        std::memset(p, 'b', bytes);
        p = static_cast<char *>(mem_realloc(p, 3 * n + 64, 1));
        EXPECT_TRUE(std::all_of(p, p + n, [](char c) { return c == 'b'; })) << n;
        EXPECT_TRUE(all_zero(p + n, 2 * bytes + 64)) << n;
        mem_free(p);
    }
}

TEST(AllocDeathTest, BadSizesEndTheProcess) {
    EXPECT_EXIT(mem_alloc(-1, 4), ::testing::ExitedWithCode(255),
                "^voice_is_lumi: fatal: allocation with a negative count or size \\(alloc.cpp:[0-9]+\\)\n$");
    EXPECT_EXIT(mem_alloc(1 << 20, 1 << 12), ::testing::ExitedWithCode(255),
                "fatal: allocation over 2 GiB");
    EXPECT_EXIT(mem_alloc_unset(-3, 2), ::testing::ExitedWithCode(255),
                "fatal: allocation with a negative count or size");
    EXPECT_EXIT(mem_realloc(nullptr, 3, -2), ::testing::ExitedWithCode(255),
                "fatal: allocation with a negative count or size");
    EXPECT_EXIT(heap_alloc(nullptr, 65536, 65536), ::testing::ExitedWithCode(255),
                "fatal: allocation over 2 GiB");
    EXPECT_EXIT(lumi_fatal(), ::testing::ExitedWithCode(255), "^$");
}

TEST(Heap, DestroyFreesEveryBlock) {
    lumi_heap *heap = heap_create();
    void *kept[50];
    for (int k = 0; k < 50; k++) {
        kept[k] = heap_alloc(heap, k, 8);
        EXPECT_TRUE(all_zero(kept[k], static_cast<size_t>(k ? k : 1) * 8));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(kept[k]) % alignof(max_align_t), 0u);
    }
    // Free a first, a middle and a last block; the rest goes with the heap.
    heap_free(heap, kept[0]);
    heap_free(heap, kept[25]);
    heap_free(heap, kept[49]);
    heap_free(heap, nullptr);
    heap_destroy(heap);  // the leak checker verifies the rest is gone
    heap_destroy(nullptr);
}

TEST(Heap, BlocksGivenBackComeBackZeroedAndApart) {
    // Blocks of every small size and some large ones, over many chunks'
    // worth: each filled with its own byte, every other one given back and
    // taken again (the same sizes, so they are reused). Every new block is
    // zeroed and aligned, and no block overlaps another.
    lumi_heap *heap = heap_create();
    struct Held {
        unsigned char *p;
        size_t bytes;
        unsigned char fill;
    };
    std::vector<Held> held;
    for (int round = 0; round < 2; ++round)
        for (size_t bytes = 1; bytes <= 700; bytes += round ? 3 : 1)
            for (int copy = 0; copy < 20; ++copy) {
                auto *p = static_cast<unsigned char *>(heap_alloc(heap, 1, static_cast<int64_t>(bytes)));
                ASSERT_TRUE(all_zero(p, bytes)) << bytes;
                ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(max_align_t), 0u);
                const auto fill = static_cast<unsigned char>(held.size() % 251 + 1);
                std::memset(p, fill, bytes);
                held.push_back({p, bytes, fill});
                if (copy % 2 == 1) {
                    heap_free(heap, held[held.size() - 2].p);
                    held.erase(held.end() - 2);
                }
            }
    for (size_t i = 0; i < held.size(); ++i)
        for (size_t b = 0; b < held[i].bytes; ++b) ASSERT_EQ(held[i].p[b], held[i].fill) << i;
    heap_destroy(heap);
}

TEST(Heap, NullHeapIsTheProcessHeap) {
    void *p = heap_alloc(nullptr, 4, 4);
    EXPECT_TRUE(all_zero(p, 16));
    heap_free(nullptr, p);
}

TEST(HeapDeathTest, FreeOfAnotherHeapsBlockIsRefused) {
    lumi_heap *a = heap_create();
    lumi_heap *b = heap_create();
    void *p = heap_alloc(a, 1, 16);
    EXPECT_EXIT(heap_free(b, p), ::testing::ExitedWithCode(255),
                "fatal: heap_free of a block from another heap");
#if !defined(__SANITIZE_ADDRESS__)
    // A small block given back twice is no longer the heap's (under the
    // sanitizer every block is a C heap block, and it reports the second free).
    void *q = heap_alloc(a, 1, 16);
    heap_free(a, q);
    EXPECT_EXIT(heap_free(a, q), ::testing::ExitedWithCode(255),
                "fatal: heap_free of a block from another heap");
#endif
    heap_destroy(a);
    heap_destroy(b);
}

TEST(Messages, PrintMessageWritesFormattedTextToStderr) {
    testing::internal::CaptureStderr();
    print_message("VAL: tried to access %s in %d type val\n", "item", 5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "VAL: tried to access item in 5 type val\n");
}

}  // namespace
