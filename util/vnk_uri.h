/* Resource locations: the FMI resource URI handed to fmi2Instantiate, and
 * the resolution of the URIs that model code may use to name files. */
#ifndef UTIL_VNK_URI_H
#define UTIL_VNK_URI_H

#include "util/thread_data.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Turn a "file:" resource location into a local path.
 *
 * Accepted: "file:///p", "file:/p" and "file://localhost/p" (scheme and host
 * name in any case; any other host name is not a local location), with or
 * without trailing slashes (they are dropped, the root stays "/"); a run of
 * leading slashes counts as one; percent-escapes are decoded. A path that
 * starts with a slash before a drive letter and ":" ("/C:/x") loses that
 * slash; any other ":" leaves the path as it is.
 *
 * Returns a new heap copy of any length that the caller releases with
 * free(), or NULL for a location that names no local path (another scheme,
 * a foreign host, a malformed or NUL escape, no path, no memory). */
char* Varnak_parseFmuResourcePath(const char* uri);

/* ---- URIs of model code ------------------------------------------------ */
/* Results are boxed strings from the region pool (one-character results are
 * the shared constants). Malformed or unknown URIs raise vnk_assert with the
 * thread data; paths outside the resources directory and paths that do not
 * fit VNK_PATH_MAX give warnings through vnk_assert_warning. */

/* Install the class-directory map: a boxed array of (class name, directory)
 * boxed-string pairs sorted by class name in byte order. */
void Varnak_updateUriMapping(THREAD_DATA* threadData, void* nameDirArray);

/* Varnak_fmuLoadResource, which takes the resources directory from the
 * simulation data, lives with it in simulation/vnk_simulation_util.h. */

/* "corvel://Class.Sub/path" through the class map, "file://path", or a
 * plain path; the result is a local file name. */
void* Varnak_uriToFilename_impl(THREAD_DATA* threadData, void* uri, const char* resourcesDir);

/* Resolve a plain path P (preferring a copy in the resources directory R
 * when given) into buffer (VNK_PATH_MAX characters); `unchanged` (may be
 * NULL) is returned when the result equals P. */
void* uriToFilenameRegularPaths(void* unchanged, const char* path, char* buffer, const char* uri,
                                const char* resourcesDir);

/* Comparison of a class name with the name of a map pair, for bsearch. */
int findString(const void* name, const void* pair);

/* Placeholder entry of the resolver; nothing calls it. Ends the process. */
void* uriToFilename(void* uri);

#ifdef __cplusplus
}
#endif

#endif
