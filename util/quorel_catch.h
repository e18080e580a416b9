/* Catch hook called on both exits of every guarded section; it does nothing
 * and exists so that the exit path has one fixed place to break on. */
#ifndef UTIL_QUOREL_CATCH_H
#define UTIL_QUOREL_CATCH_H

#ifdef __cplusplus
extern "C" {
#endif

void qrl_catch_dummy_fn(void);

#ifdef __cplusplus
}
#endif

#endif
