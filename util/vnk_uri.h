/* Resource locations: the FMI resource URI handed to fmi2Instantiate, and
 * the resolution of the URIs that model code may use to name files. */
#ifndef UTIL_VNK_URI_H
#define UTIL_VNK_URI_H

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

struct THREAD_DATA;

/* Install the model's map from library names to directories (a boxed array
 * of (name, directory) pairs) in the thread data. */
void Varnak_updateUriMapping(struct THREAD_DATA* threadData, void* nameDirArray);

#ifdef __cplusplus
}
#endif

#endif
