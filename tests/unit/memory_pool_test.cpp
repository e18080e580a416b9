// Region pool: request rounding, block growth, release, and a bounded pool
// over many calls; oversized and negative requests are out of memory; each
// thread's pool is its own and goes when the thread ends.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "runtime_test_support.h"
#include "util/memory_pool.h"
#include "util/vnk_gc.h"

namespace {

using namespace runtime_test;

const uint64_t MiB = 1024 * 1024;

class MemoryPool : public ::testing::Test {
 protected:
  void SetUp() override { free_memory_pool(); }
  void TearDown() override { free_memory_pool(); }
};

TEST_F(MemoryPool, RequestsAreRoundedToEightBytesAndZeroed) {
  pool_init();
  ASSERT_NE(memory_pools, nullptr);
  EXPECT_EQ(memory_pools->size, 2 * MiB);
  struct Step {
    size_t request;
    uint64_t advance;
  } steps[] = {{0, 0}, {1, 8}, {8, 8}, {9, 16}, {0, 0}};
  for (const Step& s : steps) {
    uint64_t before = memory_pools->used;
    char* p = (char*)pool_malloc(s.request);
    EXPECT_EQ(p, (char*)memory_pools->memory + before) << s.request;
    EXPECT_EQ(memory_pools->used - before, s.advance) << s.request;
  }
  // memory handed out again after a fill-mark reset is zeroed anew
  char* p = (char*)pool_malloc(64);
  memset(p, 0xab, 64);
  memory_pools->used -= 64;
  char* q = (char*)pool_malloc(64);
  ASSERT_EQ(p, q);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(q[i], 0);
}

// Whether the page at p is mapped in this process.
bool page_is_mapped(const void* p) {
  const uintptr_t pageSize = (uintptr_t)sysconf(_SC_PAGESIZE);
  unsigned char resident = 0;
  return mincore((void*)((uintptr_t)p & ~(pageSize - 1)), pageSize, &resident) == 0;
}

// With the unit's own table the blocks are fresh pages, zero without being
// filled, returned to the system when the pool goes; a table whose zeroed
// slot is replaced is used for them as before.
TEST_F(MemoryPool, BlocksAreFreshPagesUnlessTheZeroedSlotIsReplaced) {
  if (!VNK_POOL_FRESH_PAGES) GTEST_SKIP() << "this build keeps the blocks with the allocation table";
  pool_init();
  ASSERT_NE(memory_pools, nullptr);
  EXPECT_EQ(memory_pools->freshPages, 1);
  char* head = (char*)memory_pools->memory;
  for (uint64_t k = 0; k < memory_pools->size; k += 4096) ASSERT_EQ(head[k], 0) << k;
  pool_malloc(3 * MiB);  // a second block, fresh as well
  EXPECT_EQ(memory_pools->freshPages, 1);
  char* second = (char*)memory_pools->memory;
  EXPECT_TRUE(page_is_mapped(head));
  EXPECT_TRUE(page_is_mapped(second));
  free_memory_pool();
  EXPECT_FALSE(page_is_mapped(head));
  EXPECT_FALSE(page_is_mapped(second));

  ALLOC_INTERFACE saved = vnk_alloc_interface;
  vnk_alloc_interface.alloc_zeroed_persistent = [](size_t size) { return calloc(1, size); };
  pool_init();
  const unsigned char fresh = memory_pools->freshPages;
  free_memory_pool();
  vnk_alloc_interface = saved;
  EXPECT_EQ(fresh, 0);
}

TEST_F(MemoryPool, NewBlocksGrowGeometrically) {
  pool_init();
  memory_pools->used = memory_pools->size - 52;
  MEMORY_POOL* old = memory_pools;
  void* p = pool_malloc(100);
  EXPECT_EQ(memory_pools->size, 4 * MiB);
  EXPECT_EQ(p, memory_pools->memory);
  EXPECT_EQ(memory_pools->previous, old);
  EXPECT_EQ(pool_block_count(), 2u);

  free_memory_pool();
  pool_malloc(5 * MiB);  // 3 MiB + 5 MiB is already a power of two
  EXPECT_EQ(memory_pools->size, 8 * MiB);
  EXPECT_EQ(memory_pools->previous->size, 2 * MiB);
}

TEST_F(MemoryPool, ReleaseKeepsOnlyTheHead) {
  pool_init();
  pool_malloc(1000);
  pool_malloc(3 * MiB);
  ASSERT_EQ(pool_block_count(), 2u);
  uint64_t used = memory_pools->used;
  uint64_t size = memory_pools->size;
  EXPECT_EQ(vnk_alloc_interface.release_older_blocks(), 0);
  EXPECT_EQ(pool_block_count(), 1u);
  EXPECT_EQ(memory_pools->previous, nullptr);
  // a grown head starts over: nothing from the pool outlives the call
  EXPECT_EQ(memory_pools->size, size);
  EXPECT_EQ(memory_pools->used, size > VNK_POOL_RESET_THRESHOLD ? 0u : used);

  // a first-size head keeps its fill mark
  free_memory_pool();
  pool_malloc(1000);
  pool_free_extra_list();
  EXPECT_EQ(memory_pools->used, 1000u);
}

TEST_F(MemoryPool, InitKeepsALivePoolAndFreeStartsOver) {
  pool_init();
  void* p = pool_malloc(16);
  MEMORY_POOL* head = memory_pools;
  pool_init();  // a second instantiation
  EXPECT_EQ(memory_pools, head);
  EXPECT_EQ(pool_malloc(0), (char*)p + 16);
  free_memory_pool();
  EXPECT_EQ(memory_pools, nullptr);
  EXPECT_EQ(pool_block_count(), 0u);
  pool_free_extra_list();  // no pool: nothing happens
  pool_malloc(1);
  ASSERT_NE(memory_pools, nullptr);
  EXPECT_EQ(memory_pools->size, 2 * MiB);
  EXPECT_EQ(memory_pools->used, 8u);
}

// Each round is one guarded FMI call: temporaries of various sizes, then the
// release at its end.
TEST_F(MemoryPool, ManyCallsLeaveOneBoundedBlock) {
  pool_init();
  struct Pattern {
    int pieces;
    size_t pieceSize;
  } patterns[] = {{100, 3000}, {40, 8000}, {3, 100000}, {1, 300000}};
  uint64_t largestHead = 0;
  for (int call = 0; call < 2000; ++call) {
    const Pattern& p = patterns[call % 4];
    for (int i = 0; i < p.pieces; ++i) pool_malloc(p.pieceSize);
    pool_free_extra_list();
    ASSERT_EQ(pool_block_count(), 1u) << call;
    if (memory_pools->size > largestHead) largestHead = memory_pools->size;
  }
  EXPECT_EQ(pool_block_count(), 1u);
  EXPECT_LE(largestHead, 4 * MiB);
  EXPECT_EQ(memory_pools->size, 4 * MiB);

  // calls needing 20 MiB each grow the head until one block holds a whole
  // call; from then on it stays
  uint64_t sizeAfterCall[60];
  for (int call = 0; call < 60; ++call) {
    for (int i = 0; i < 20; ++i) pool_malloc(MiB);
    pool_free_extra_list();
    ASSERT_EQ(pool_block_count(), 1u);
    sizeAfterCall[call] = memory_pools->size;
  }
  EXPECT_GE(sizeAfterCall[59], 20 * MiB);
  EXPECT_LE(sizeAfterCall[59], 64 * MiB);
  EXPECT_EQ(sizeAfterCall[5], sizeAfterCall[59]);
}

struct OomCase {
  const char* name;
  void (*request)(void*);
};

void huge_request(void*) { pool_malloc(SIZE_MAX); }
void wrapping_request(void*) { pool_malloc(SIZE_MAX - 3); }
void negative_reals(void*) { real_alloc(-1); }
void negative_generic(void*) { generic_alloc(-5, 8); }
void overflowing_generic(void*) { generic_alloc(INT_MAX, SIZE_MAX / 4); }

class PoolOutOfMemory : public ::testing::TestWithParam<OomCase> {};

TEST_P(PoolOutOfMemory, RefusedAsOutOfMemory) {
  free_memory_pool();
  reset_log_state();
  THREAD_DATA* td = (THREAD_DATA*)calloc(1, sizeof(THREAD_DATA));
  THREAD_DATA* saved = qrl_get_thread_data();
  qrl_set_thread_data(td);
  testing::internal::CaptureStdout();
  Reached r = run_guarded(td, SET_QRL, GetParam().request, nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  qrl_set_thread_data(saved);
  EXPECT_EQ(r, REACHED_QRL_JUMPER);
  EXPECT_STREQ(td->lastErrorMessage, "Out of memory!");
  EXPECT_NE(out.find("| Out of memory!\n"), std::string::npos) << out;
  // the pool is still usable and no block was added for the refused request
  EXPECT_LE(pool_block_count(), 1u);
  free(td);
  free_memory_pool();
}

INSTANTIATE_TEST_SUITE_P(Table, PoolOutOfMemory,
                         ::testing::Values(OomCase{"size_max", huge_request},
                                           OomCase{"wraps_when_rounded", wrapping_request},
                                           OomCase{"negative_count", negative_reals},
                                           OomCase{"negative_generic", negative_generic},
                                           OomCase{"overflowing_product", overflowing_generic}),
                         [](const ::testing::TestParamInfo<OomCase>& info) { return std::string(info.param.name); });

TEST_F(MemoryPool, TypedAllocatorsUseThePool) {
  double* r = real_alloc(4);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(memory_pools->used, 32u);
  signed char* b = boolean_alloc(3);
  EXPECT_EQ(b, (signed char*)r + 32);
  EXPECT_EQ(memory_pools->used, 40u);
  generic_alloc(3, 24);
  EXPECT_EQ(memory_pools->used, 112u);
  EXPECT_EQ(real_alloc(0), (double*)((char*)memory_pools->memory + 112));
}

// What one thread's calls take stays put whatever another thread's calls
// release, and each thread keeps its own head.
TEST_F(MemoryPool, ReleasesOnOneThreadLeaveAnotherThreadsMemoryAlone) {
  char* mine = (char*)pool_malloc(64);
  memset(mine, 0x5a, 64);
  MEMORY_POOL* myHead = memory_pools;
  MEMORY_POOL* theirHead = nullptr;
  std::thread([&] {
    EXPECT_EQ(memory_pools, nullptr);  // a new thread starts without a pool
    for (int call = 0; call < 20; ++call) {
      for (int i = 0; i < 5; ++i) pool_malloc(MiB);
      pool_free_extra_list();
    }
    theirHead = memory_pools;
    free_memory_pool();
  }).join();
  EXPECT_NE(theirHead, myHead);
  EXPECT_EQ(memory_pools, myHead);
  EXPECT_EQ(pool_block_count(), 1u);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(mine[i], 0x5a) << i;
}

std::atomic<long> persistentBlocks{0};
void* countingZeroed(size_t size) {
  persistentBlocks.fetch_add(1);
  return calloc(1, size);
}
void countingFree(void* p) {
  if (p) persistentBlocks.fetch_sub(1);
  free(p);
}

// A thread that ends holding a pool of several blocks leaves nothing behind.
TEST_F(MemoryPool, AThreadsPoolGoesWithTheThread) {
  ALLOC_INTERFACE saved = vnk_alloc_interface;
  vnk_alloc_interface.alloc_zeroed_persistent = countingZeroed;
  vnk_alloc_interface.free_persistent = countingFree;
  persistentBlocks = 0;
  long held = 0;
  std::thread([&] {
    pool_malloc(3 * MiB);  // a second block
    held = persistentBlocks.load();
  }).join();
  vnk_alloc_interface = saved;
  EXPECT_EQ(held, 4);  // two records, two storages
  EXPECT_EQ(persistentBlocks.load(), 0);
}

}  // namespace
