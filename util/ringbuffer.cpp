/* Ring buffer of items copied by value, on the system heap. */
#include "util/ringbuffer.h"

#include <stdlib.h>
#include <string.h>

#include "util/vnk_error.h"

extern "C" {

// Expects a physical slot in 0..bufferSize-1, so callers first reduce a logical position modulo
// bufferSize. Both factors are widened to size_t before multiplying, which keeps the byte offset
// out of int arithmetic: slot 3 with itemSize 8 lies 24 bytes in.
static char* slot_address(RINGBUFFER* rb, int slot) { return (char*)rb->buffer + (size_t)slot * (size_t)rb->itemSize; }

RINGBUFFER* allocRingBuffer(int bufferSize, int itemSize) {
  RINGBUFFER* rb = (RINGBUFFER*)malloc(sizeof *rb);
  if (rb == NULL) {
    throwStreamPrint(NULL, "out of memory");
  }
  // A capacity of zero would make every later "% bufferSize" a division by zero, so the ring
  // always gets at least one slot.
  if (bufferSize <= 0) {
    bufferSize = 1;
  }
  rb->itemSize = itemSize;
  rb->firstElement = 0;
  rb->nElements = 0;
  rb->bufferSize = bufferSize;
  rb->buffer = calloc((size_t)bufferSize, itemSize > 0 ? (size_t)itemSize : 1);
  // The header block is freed before the throw because the throw jumps away and nobody else holds
  // rb yet.
  if (rb->buffer == NULL) {
    free(rb);
    throwStreamPrint(NULL, "out of memory");
  }
  return rb;
}

void freeRingBuffer(RINGBUFFER* rb) {
  free(rb->buffer);
  free(rb);
}

// Copies the items in logical order to the start of a block twice as large, which undoes any wrap.
// With bufferSize 4 and firstElement 3, the items in slots 3, 0, 1, 2 land in slots 0 to 3 of 8.
// Addresses obtained earlier from getRingData or a lookup table dangle afterwards.
void expandRingBuffer(RINGBUFFER* rb) {
  if (rb->bufferSize > INT32_MAX / 2) {
    throwStreamPrint(NULL, "out of memory");
  }
  int newSize = 2 * rb->bufferSize;
  char* storage = (char*)calloc((size_t)newSize, rb->itemSize > 0 ? (size_t)rb->itemSize : 1);
  if (storage == NULL) {
    throwStreamPrint(NULL, "out of memory");
  }
  for (int i = 0; i < rb->nElements; ++i) {
    memcpy(storage + (size_t)i * (size_t)rb->itemSize, slot_address(rb, (rb->firstElement + i) % rb->bufferSize),
           (size_t)rb->itemSize);
  }
  free(rb->buffer);
  rb->buffer = storage;
  rb->bufferSize = newSize;
  rb->firstElement = 0;
}

// On a full ring the old storage is freed before value is read, so value must not point into this
// ring.
void appendRingData(RINGBUFFER* rb, const void* value) {
  if (rb->nElements >= rb->bufferSize) {
    expandRingBuffer(rb);
  }
  int slot = (rb->firstElement + rb->nElements) % rb->bufferSize;
  memcpy(slot_address(rb, slot), value, (size_t)rb->itemSize);
  rb->nElements++;
}

void* getRingData(RINGBUFFER* rb, int i) {
  int n = rb->nElements;
  if (n <= 0) {
    throwStreamPrint(NULL, "empty RingBuffer");
  }
  if (i <= -n || i >= n) {
    throwStreamPrint(NULL, "index [%d] out of range [%d:%d]", i, 1 - n, n - 1);
  }
  /* Negative indexes count back from the newest item; mapping them to the
   * logical index first makes that hold on a ring that is not full too. */
  if (i < 0) {
    // With three items, -1 becomes 2 (the newest) and -2 becomes 1.
    i += n;
  }
  return slot_address(rb, (rb->firstElement + i) % rb->bufferSize);
}

// Only the start and the count move; the bytes of dropped items stay until overwritten. Since k <
// n, at least one item remains.
void dequeueNFirstRingDatas(RINGBUFFER* rb, int k) {
  int n = rb->nElements;
  if (n <= 0) {
    throwStreamPrint(NULL, "empty RingBuffer");
  }
  if (k < 0 || k >= n) {
    throwStreamPrint(NULL, "index [%d] out of range [%d:%d]", k, 0, n - 1);
  }
  rb->firstElement = (rb->firstElement + k) % rb->bufferSize;
  rb->nElements -= k;
}

int ringBufferLength(RINGBUFFER* rb) { return rb->nElements; }

// Adding k * (bufferSize - 1) modulo bufferSize equals stepping back k without a negative operand:
// bufferSize 4, firstElement 1 and k 2 give (1 + 6) % 4 = 3. No item is copied.
void rotateRingBuffer(RINGBUFFER* rb, int k, void** lookup) {
  int n = rb->nElements;
  if (n <= 0) {
    throwStreamPrint(NULL, "empty RingBuffer");
  }
  if (k < 0 || k >= n) {
    throwStreamPrint(NULL, "index [%d] out of range [%d:%d]", k, 0, n - 1);
  }
  /* k < n <= bufferSize, so this stays far from overflow */
  rb->firstElement = (int)(((int64_t)rb->firstElement + (int64_t)k * (rb->bufferSize - 1)) % rb->bufferSize);
  if (lookup != NULL) {
    for (int i = 0; i < n; ++i) {
      lookup[i] = slot_address(rb, (rb->firstElement + i) % rb->bufferSize);
    }
  }
}

void infoRingBuffer(RINGBUFFER* rb) {
  if (!useStream[LOG_UTIL]) {
    return;
  }
  infoStreamPrint(LOG_UTIL, 1, "RingBuffer-Info");
  infoStreamPrint(LOG_UTIL, 0, "itemSize: %d [size of one item in bytes]", (int)rb->itemSize);
  infoStreamPrint(LOG_UTIL, 0, "firstElement: %d [position of first element in buffer]", (int)rb->firstElement);
  infoStreamPrint(LOG_UTIL, 0, "nElements: %d [number of elements in buffer]", (int)rb->nElements);
  infoStreamPrint(LOG_UTIL, 0, "bufferSize: %d [number of elements which could be stored in buffer]",
                  (int)rb->bufferSize);
  messageClose(LOG_UTIL);
}

} /* extern "C" */
