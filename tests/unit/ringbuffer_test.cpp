// Ring buffer: growth, logical order, negative indexes (also on a ring that
// is not full), rotation, dequeueing and the misuse texts.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <vector>

#include "runtime_test_support.h"
#include "util/ringbuffer.h"

namespace {

using namespace runtime_test;

// Tests a growing ring of fixed-size items through its calls and its fields. One helper builds a
// ring by appending, another reads it back from oldest to newest, so expected contents do not
// depend on the slots used. Tests shift the first element by dequeueing or rotating, then check
// order, growth and indexes. Bad calls run from a table under a recovery point and must print
// their text and leave the ring as it was.
RINGBUFFER* ring_of(int capacity, std::initializer_list<int> values) {
  RINGBUFFER* rb = allocRingBuffer(capacity, sizeof(int));
  for (int v : values) appendRingData(rb, &v);
  return rb;
}

// An empty ring gives an empty vector without reaching getRingData, which throws on one.
std::vector<int> logical(RINGBUFFER* rb) {
  std::vector<int> out;
  for (int i = 0; i < ringBufferLength(rb); ++i) out.push_back(*(int*)getRingData(rb, i));
  return out;
}

TEST(RingBuffer, CapacityAtLeastOne) {
  RINGBUFFER* rb = allocRingBuffer(0, 16);
  EXPECT_EQ(rb->bufferSize, 1);
  EXPECT_EQ(rb->nElements, 0);
  freeRingBuffer(rb);
  rb = allocRingBuffer(-3, 8);
  EXPECT_EQ(rb->bufferSize, 1);
  freeRingBuffer(rb);
}

TEST(RingBuffer, ExpandsOnceKeepingOrder) {
  // The fourth append finds three slots full and doubles them to six; the fifth fits.
  RINGBUFFER* rb = ring_of(3, {1, 2, 3, 4, 5});
  EXPECT_EQ(rb->bufferSize, 6);
  EXPECT_EQ(rb->firstElement, 0);
  for (int slot = 0; slot < 5; ++slot) EXPECT_EQ(((int*)rb->buffer)[slot], slot + 1);
  freeRingBuffer(rb);

  // expansion of a wrapped ring copies in logical order
  rb = ring_of(3, {1, 2, 3});
  // Leaves 3 in slot 2, so 4 and 5 wrap into slots 0 and 1 and the ring is full again. Appending 6
  // then grows it; a plain copy of the slots would give 4, 5, 3.
  dequeueNFirstRingDatas(rb, 2);
  int v4 = 4, v5 = 5, v6 = 6;
  appendRingData(rb, &v4);
  appendRingData(rb, &v5);
  appendRingData(rb, &v6);
  EXPECT_EQ(rb->bufferSize, 6);
  EXPECT_EQ(logical(rb), (std::vector<int>{3, 4, 5, 6}));
  freeRingBuffer(rb);
}

struct IndexCase {
  int capacity;
  std::vector<int> values;
  int dequeued;
  int index;
  int expected;
};

// With capacity 4 and values 1, 2, index -1 must give 2; counting back from the capacity would
// read slot 3, which was not written.
TEST(RingBuffer, NegativeIndexesCountFromTheNewest) {
  const IndexCase cases[] = {
      {3, {1, 2, 3}, 0, -1, 3},    {3, {1, 2, 3}, 0, -2, 2},   {4, {1, 2}, 0, -1, 2},
      {4, {1, 2}, 0, 1, 2},        {8, {1, 2, 3}, 0, -1, 3},   {8, {1, 2, 3}, 0, -2, 2},
      {4, {1, 2, 3, 4}, 2, -1, 4}, {4, {1, 2, 3, 4}, 2, 0, 3}, {4, {1, 2, 3, 4, 5}, 0, -1, 5},
  };
  for (const IndexCase& c : cases) {
    RINGBUFFER* rb = allocRingBuffer(c.capacity, sizeof(int));
    for (int v : c.values) appendRingData(rb, &v);
    if (c.dequeued) dequeueNFirstRingDatas(rb, c.dequeued);
    EXPECT_EQ(*(int*)getRingData(rb, c.index), c.expected)
        << "capacity " << c.capacity << " n " << rb->nElements << " index " << c.index;
    freeRingBuffer(rb);
  }
}

TEST(RingBuffer, RotateMovesTheFirstElementBack) {
  RINGBUFFER* rb = ring_of(3, {10, 11, 12});
  void* lookup[3];
  // One step back from slot 0 wraps to slot 2, so 12 becomes the oldest. lookup[i] receives the
  // address of logical item i.
  rotateRingBuffer(rb, 1, lookup);
  EXPECT_EQ(rb->firstElement, 2);
  char* base = (char*)rb->buffer;
  EXPECT_EQ(lookup[0], base + 2 * sizeof(int));
  EXPECT_EQ(lookup[1], base + 0 * sizeof(int));
  EXPECT_EQ(lookup[2], base + 1 * sizeof(int));
  EXPECT_EQ(logical(rb), (std::vector<int>{12, 10, 11}));
  // A null lookup is accepted when the caller does not want the addresses.
  rotateRingBuffer(rb, 0, NULL);
  EXPECT_EQ(rb->firstElement, 2);
  freeRingBuffer(rb);
}

TEST(RingBuffer, DequeueZeroChangesNothing) {
  RINGBUFFER* rb = ring_of(4, {1, 2, 3});
  dequeueNFirstRingDatas(rb, 0);
  EXPECT_EQ(logical(rb), (std::vector<int>{1, 2, 3}));
  dequeueNFirstRingDatas(rb, 2);
  EXPECT_EQ(logical(rb), (std::vector<int>{3}));
  // Dequeueing moves the start from slot 0 to slot 2.
  EXPECT_EQ(rb->firstElement, 2);
  freeRingBuffer(rb);
}

struct MisuseCase {
  const char* name;
  void (*call)(void*);
  const char* text;
};

// Rebuilt for each case before its call runs; the table's lambdas read it at call time because
// they cannot capture.
RINGBUFFER* g_ring;  // holds 1, 2, 3
RINGBUFFER* g_emptyRing;

// With three elements, reading accepts -2 to 2, so -3 is refused although negative indexes count
// back. Dequeueing accepts 0 to 2, so a ring cannot be emptied by it.
MisuseCase misuse[] = {
    {"get_empty", [](void*) { getRingData(g_emptyRing, 0); }, "empty RingBuffer"},
    {"dequeue_empty", [](void*) { dequeueNFirstRingDatas(g_emptyRing, 0); }, "empty RingBuffer"},
    {"rotate_empty", [](void*) { rotateRingBuffer(g_emptyRing, 0, NULL); }, "empty RingBuffer"},
    {"get_minus_n", [](void*) { getRingData(g_ring, -3); }, "index [-3] out of range [-2:2]"},
    {"get_n", [](void*) { getRingData(g_ring, 3); }, "index [3] out of range [-2:2]"},
    {"dequeue_n", [](void*) { dequeueNFirstRingDatas(g_ring, 3); }, "index [3] out of range [0:2]"},
    {"dequeue_negative", [](void*) { dequeueNFirstRingDatas(g_ring, -1); }, "index [-1] out of range [0:2]"},
    {"rotate_n", [](void*) { rotateRingBuffer(g_ring, 3, NULL); }, "index [3] out of range [0:2]"},
};

class RingMisuse : public ::testing::TestWithParam<MisuseCase> {};

TEST_P(RingMisuse, ThrowsItsText) {
  // Clears the indentation state, on which the expected line prefix depends.
  reset_log_state();
  g_ring = ring_of(3, {1, 2, 3});
  g_emptyRing = allocRingBuffer(2, sizeof(int));
  THREAD_DATA* td = (THREAD_DATA*)calloc(1, sizeof(THREAD_DATA));
  THREAD_DATA* saved = qrl_get_thread_data();
  // The ring calls take no thread data, so an error finds its recovery point through the current
  // one.
  qrl_set_thread_data(td);
  testing::internal::CaptureStdout();
  Reached r = run_guarded(td, SET_QRL, GetParam().call, nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  // Must happen before td is freed below, or the current pointer would dangle.
  qrl_set_thread_data(saved);
  EXPECT_EQ(r, REACHED_QRL_JUMPER);
  EXPECT_EQ(out, std::string("assert            | debug   | ") + GetParam().text + "\n");
  // A refused call must not have changed the contents.
  EXPECT_EQ(logical(g_ring), (std::vector<int>{1, 2, 3}));
  freeRingBuffer(g_ring);
  freeRingBuffer(g_emptyRing);
  free(td);
}

// GoogleTest allows just letters, digits and underscores in these names, which binds the table's
// name column.
INSTANTIATE_TEST_SUITE_P(Table, RingMisuse, ::testing::ValuesIn(misuse),
                         [](const ::testing::TestParamInfo<MisuseCase>& info) { return std::string(info.param.name); });

TEST(RingBuffer, InfoPrintsOnlyWithLogUtil) {
  reset_log_state();
  RINGBUFFER* rb = ring_of(4, {1, 2});
  testing::internal::CaptureStdout();
  // Prints nothing while the stream is off, so the captured text holds a single block.
  infoRingBuffer(rb);
  useStream[LOG_UTIL] = 1;
  infoRingBuffer(rb);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "LOG_UTIL          | info    | RingBuffer-Info\n"
            "|                 | |       | | itemSize: 4 [size of one item in bytes]\n"
            "|                 | |       | | firstElement: 0 [position of first element in buffer]\n"
            "|                 | |       | | nElements: 2 [number of elements in buffer]\n"
            "|                 | |       | | bufferSize: 4 [number of elements which could be "
            "stored in buffer]\n");
  // The block must close its indentation, or later output would be shifted.
  EXPECT_EQ(level[LOG_UTIL], 0);
  freeRingBuffer(rb);
}

}  // namespace
