/* The thread-local slot that makes one THREAD_DATA current per thread.
 *
 * The key is created once per loaded library: every instance of the library
 * shares it, so creating a fresh key per instantiation would hide the thread
 * data that other instances stored under the old key. It is deleted when the
 * library is unloaded, so repeated dlopen/dlclose does not exhaust keys. */
#include "util/vnk_init.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>

extern "C" {

int qrl_thread_data_key = 0;
int qrl_init_once = 0;

static pthread_once_t key_once = PTHREAD_ONCE_INIT;
static pthread_key_t data_key;
/* Set (release) once the key exists: the getter and setter of every FMI call
 * then skip pthread_once. */
static std::atomic<int> key_ready{0};

static void create_key(void) {
  if (pthread_key_create(&data_key, NULL) == 0) {
    qrl_thread_data_key = (int)data_key;
    key_ready.store(1, std::memory_order_release);
  }
}

__attribute__((destructor)) static void delete_key_on_unload(void) {
  if (key_ready.load(std::memory_order_acquire)) {
    key_ready.store(0, std::memory_order_release);
    pthread_key_delete(data_key);
  }
}

void qrl_init_nogc(void) { pthread_once(&key_once, create_key); }

void qrl_init(void) {
  fputs(
      "Error: called qrl_init (requesting garbage collection) when VNK was compiled with a "
      "minimal runtime system.",
      stderr);
  exit(1);
}

int qrl_thread_key_ready(void) {
  if (key_ready.load(std::memory_order_acquire)) {
    return 1;
  }
  pthread_once(&key_once, create_key);
  return key_ready.load(std::memory_order_acquire);
}

THREAD_DATA* qrl_get_thread_data(void) {
  if (!qrl_thread_key_ready()) {
    return NULL;
  }
  return (THREAD_DATA*)pthread_getspecific(data_key);
}

int qrl_set_thread_data(THREAD_DATA* threadData) {
  if (!qrl_thread_key_ready()) {
    return -1;
  }
  return pthread_setspecific(data_key, threadData);
}

} /* extern "C" */
