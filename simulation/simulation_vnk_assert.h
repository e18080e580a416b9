/* Default and plain handlers behind the assertion hooks of util/vnk_error.h.
 * The hooks start at the *_simulation handlers; fmi2Instantiate replaces
 * vnk_assert and vnk_assert_warning with the FMI layer's handlers. */
#ifndef SIMULATION_SIMULATION_VNK_ASSERT_H
#define SIMULATION_SIMULATION_VNK_ASSERT_H

#include <stdarg.h>

#include "util/file_info.h"
#include "util/thread_data.h"
#include "util/vnk_error.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Default handlers: print through the log streams by error stage and jump. */
__attribute__((noreturn)) void vnk_assert_simulation(THREAD_DATA* threadData, FILE_INFO info, const char* format, ...);
__attribute__((noreturn)) void vnk_assert_simulation_withEquationIndexes(THREAD_DATA* threadData, FILE_INFO info,
                                                                         const int* indexes, const char* format, ...);
__attribute__((noreturn)) void va_vnk_assert_simulation_withEquationIndexes(THREAD_DATA* threadData, const int* indexes,
                                                                            const char* format, va_list args);
void vnk_assert_warning_simulation(FILE_INFO info, const char* format, ...);
void vnk_assert_warning_simulation_withEquationIndexes(FILE_INFO info, const int* indexes, const char* format, ...);
void vnk_terminate_simulation(FILE_INFO info, const char* format, ...);
__attribute__((noreturn)) void vnk_throw_simulation(THREAD_DATA* threadData);

/* Plain handlers for an embedding program (this system installs none). */
__attribute__((noreturn)) void vnk_assert_function(THREAD_DATA* threadData, FILE_INFO info, const char* format, ...);
void vnk_assert_warning_function(FILE_INFO info, const char* format, ...);
__attribute__((noreturn)) void vnk_terminate_function(FILE_INFO info, const char* format, ...);
__attribute__((noreturn)) void vnk_throw_function(THREAD_DATA* threadData);

#ifdef __cplusplus
}
#endif

#endif
