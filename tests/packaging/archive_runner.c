/* A host written in C, so that it needs neither libstdc++ nor any other
 * library a unit might pull in: extracts an .fmu into a fresh folder, loads
 * its library and runs a short Co-Simulation, printing the outputs given by
 * value reference after each step, one line per step.
 *
 *   archive_runner <unit.fmu> <work-dir> <output-vr>...   exit 0 when the run succeeded
 *   archive_runner --load <library-name>                   dlopen only (to prove the stubs work)
 *
 * Exit status 0 success, 1 the unit failed, 2 bad input or extraction. */
#include "fmi/fmi2_api.h"

#include <dlfcn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

/* Writes to stderr, because stdout is kept for the value lines that a caller parses. */
static void logger(fmi2ComponentEnvironment env, fmi2String instance, fmi2Status status, fmi2String category,
                   fmi2String message, ...) {
  (void)env;
  va_list args;
  va_start(args, message);
  fprintf(stderr, "[%s] %d %s: ", instance ? instance : "", (int)status, category ? category : "");
  vfprintf(stderr, message, args);
  fputc('\n', stderr);
  va_end(args);
}

/* Cuts the string at each slash in turn, makes that folder and puts the slash back, so `path` must
   be writable and comes back unchanged. "w/a/b.txt" makes "w", then "w/a"; a path ending in a
   slash gets its last folder too. Starting at the second character keeps a leading slash from
   being cut to an empty name. */
static int make_parents(char* path) {
  for (char* p = path + 1; *p; ++p) {
    if (*p != '/') continue;
    *p = '\0';
    /* mkdir also fails when the folder exists, which is normal from the second entry on; access
       tells that case from a real failure. */
    int failed = mkdir(path, 0700) != 0 && access(path, F_OK) != 0;
    *p = '/';
    if (failed) return -1;
  }
  return 0;
}

/* Returns 0, or -1 at the first entry that fails; what was written before it stays in `dir`. */
static int extract(const char* archive, const char* dir) {
  int error = 0;
  zip_t* zip = zip_open(archive, ZIP_RDONLY, &error);
  if (zip == NULL) return -1;
  zip_int64_t count = zip_get_num_entries(zip, 0);
  char buffer[65536];
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(zip, (zip_uint64_t)i, 0);
    char path[4096];
    /* snprintf returns the length it needed, so 4096 or more means the path was cut. The ".." test
       refuses even a harmless name such as "a..b". */
    if (name == NULL || strstr(name, "..") != NULL ||
        snprintf(path, sizeof path, "%s/%s", dir, name) >= (int)sizeof path)
      goto fail;
    if (make_parents(path) != 0) goto fail;
    /* A folder entry has no content, and make_parents has already made it. */
    if (name[strlen(name) - 1] == '/') continue;
    zip_file_t* in = zip_fopen_index(zip, (zip_uint64_t)i, 0);
    FILE* out = in ? fopen(path, "wb") : NULL;
    zip_int64_t n = 0;
    while (out && (n = zip_fread(in, buffer, sizeof buffer)) > 0) fwrite(buffer, 1, (size_t)n, out);
    if (in) zip_fclose(in);
    /* `out` is NULL when either open failed, and a negative `n` is a read error. fclose still
       writes buffered data, so its result counts as well. */
    if (out == NULL || fclose(out) != 0 || n < 0) goto fail;
  }
  zip_close(zip);
  return 0;
fail:
  zip_discard(zip);
  return -1;
}

/* The value of attribute `key` of the first element that has it, or NULL. */
static char* attribute(const char* xml, const char* key) {
  /* The leading space keeps "guid" from matching the end of a longer attribute name. */
  char pattern[64];
  snprintf(pattern, sizeof pattern, " %s=\"", key);
  const char* start = strstr(xml, pattern);
  if (start == NULL) return NULL;
  start += strlen(pattern);
  const char* end = strchr(start, '"');
  return end ? strndup(start, (size_t)(end - start)) : NULL;
}

static char* read_file(const char* path) {
  FILE* f = fopen(path, "rb");
  if (f == NULL) return NULL;
  /* Reading one byte less than the zeroed 4 MiB leaves a terminating NUL for strstr; a longer file
     is cut there. */
  char* text = calloc(1, 1 << 22);
  if (text) fread(text, 1, (1 << 22) - 1, f);
  fclose(f);
  return text;
}

/* Declares a local pointer that hides the prototype of the same name, so later calls go into the
   loaded library. It relies on a variable `library` and returns from the enclosing function. */
#define RESOLVE(name)                                    \
  name##TYPE* name = (name##TYPE*)dlsym(library, #name); \
  if (name == NULL) {                                    \
    fprintf(stderr, "%s not exported\n", #name);         \
    return 2;                                            \
  }

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "--load") == 0) {
    void* library = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
    fprintf(stderr, "dlopen %s: %s\n", argv[2], library ? "loaded" : dlerror());
    return library ? 0 : 2;
  }
  if (argc < 4) {
    fprintf(stderr, "usage: archive_runner <unit.fmu> <work-dir> <output-vr>...\n");
    return 2;
  }
  const char* dir = argv[2];
  if (extract(argv[1], dir) != 0) {
    fprintf(stderr, "cannot extract %s into %s\n", argv[1], dir);
    return 2;
  }
  char path[4096];
  snprintf(path, sizeof path, "%s/modelDescription.xml", dir);
  char* xml = read_file(path);
  char* guid = xml ? attribute(xml, "guid") : NULL;
  char* id = xml ? attribute(xml, "modelIdentifier") : NULL;
  if (guid == NULL || id == NULL) {
    fprintf(stderr, "no guid or modelIdentifier in %s\n", path);
    return 2;
  }
  snprintf(path, sizeof path, "%s/binaries/linux64/%s.so", dir, id);
  /* RTLD_NOW makes an unresolved function fail here, not at its first call. */
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
    return 2;
  }
  RESOLVE(fmi2Instantiate)
  RESOLVE(fmi2SetupExperiment)
  RESOLVE(fmi2EnterInitializationMode)
  RESOLVE(fmi2ExitInitializationMode)
  RESOLVE(fmi2DoStep)
  RESOLVE(fmi2GetReal)
  RESOLVE(fmi2Terminate)
  RESOLVE(fmi2FreeInstance)

  char uri[4200];
  snprintf(uri, sizeof uri, "file://%s/resources", dir);
  fmi2CallbackFunctions callbacks = {logger, calloc, free, NULL, NULL};
  fmi2Component c = fmi2Instantiate(id, fmi2CoSimulation, guid, uri, &callbacks, fmi2False, fmi2False);
  if (c == NULL) return 1;
  size_t n = (size_t)(argc - 3);
  fmi2ValueReference refs[16];
  double values[16];
  if (n > 16) return 2;
  for (size_t i = 0; i < n; ++i) refs[i] = (fmi2ValueReference)strtoul(argv[3 + i], NULL, 10);
  int ok = fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2True, 1.0) == fmi2OK &&
           fmi2EnterInitializationMode(c) == fmi2OK && fmi2ExitInitializationMode(c) == fmi2OK;
  /* Steps start at 0, 0.1 and 0.2, inside the stop time of 1.0. A failed step prints no line and
     ends the loop. */
  for (int k = 0; ok && k < 3; ++k) {
    ok = fmi2DoStep(c, 0.1 * k, 0.1, fmi2True) == fmi2OK && fmi2GetReal(c, refs, n, values) == fmi2OK;
    /* 17 significant digits let a reader recover the exact double. */
    for (size_t i = 0; ok && i < n; ++i) printf(i == 0 ? "%.17g" : ",%.17g", values[i]);
    if (ok) printf("\n");
  }
  ok = ok && fmi2Terminate(c) == fmi2OK;
  /* Freed after a failed run too, and before dlclose, which may unmap the code this call runs. */
  fmi2FreeInstance(c);
  dlclose(library);
  free(guid);
  free(id);
  free(xml);
  return ok ? 0 : 1;
}
