/* Thread-local slot holding the current THREAD_DATA, and the runtime's
 * initialisation entry points. */
#ifndef UTIL_VNK_INIT_H
#define UTIL_VNK_INIT_H

#include "util/thread_data.h"
#include "util/vnk_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Key of the thread-local slot (a pthread_key_t stored as int). Created once
 * per loaded library by the first qrl_init_nogc or slot access, deleted when
 * the library is unloaded. Valid only while qrl_thread_key_ready() is 1. */
VNK_EXPORT extern int qrl_thread_data_key;
/* Kept for embedding programs; nothing reads or writes it. */
VNK_EXPORT extern int qrl_init_once;

/* Create the slot key if it does not exist yet (pthread_once: every later
 * call is a no-op and keeps the key and the values stored under it).
 * Check qrl_thread_key_ready() afterwards. */
VNK_EXPORT void qrl_init_nogc(void);
/* Refusal of a garbage-collected runtime: message on stderr, exit(1). */
VNK_EXPORT void qrl_init(void);

/* 1 when the slot key exists (after creating it if needed), 0 when it could
 * not be created: instantiation must then be refused. */
int qrl_thread_key_ready(void);

/* Value of the slot on the calling thread; NULL when unset or when the key
 * could not be created. */
THREAD_DATA* qrl_get_thread_data(void);
/* Store the value (NULL clears it); returns 0 on success, non-zero when the
 * key is missing or the store failed. */
int qrl_set_thread_data(THREAD_DATA* threadData);

#ifdef __cplusplus
}
#endif

#endif
