/* Ring buffer of fixed-size items copied by value (heap-allocated), grown by
 * doubling when full. Misuse is reported by throwStreamPrint. */
#ifndef UTIL_RINGBUFFER_H
#define UTIL_RINGBUFFER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RINGBUFFER {
  void* buffer;         /* bufferSize items, zeroed at creation */
  int32_t itemSize;     /* bytes per item */
  int32_t firstElement; /* slot of logical item 0 */
  int32_t nElements;    /* items held */
  int32_t bufferSize;   /* capacity in items */
} RINGBUFFER;

RINGBUFFER* allocRingBuffer(int bufferSize, int itemSize);
void freeRingBuffer(RINGBUFFER* rb);
void appendRingData(RINGBUFFER* rb, const void* value);
void expandRingBuffer(RINGBUFFER* rb);
/* Address of logical item i, -n < i < n; a negative i gives item n + i
 * (-1 is the newest). */
void* getRingData(RINGBUFFER* rb, int i);
/* Drops the k oldest items, 0 <= k < n. */
void dequeueNFirstRingDatas(RINGBUFFER* rb, int k);
int ringBufferLength(RINGBUFFER* rb);
/* Moves firstElement back by k slots (0 <= k < n); when lookup is given,
 * entry i receives the address of logical item i afterwards (n entries). */
void rotateRingBuffer(RINGBUFFER* rb, int k, void** lookup);
void infoRingBuffer(RINGBUFFER* rb);

#ifdef __cplusplus
}
#endif

#endif
