/*
 * Supplies the placeholder identity and frees a heap-built one's strings, nulling each pointer so
 * a repeated call does no harm.
 */
#include "util/varinfo.h"

#include <stdlib.h>

extern "C" {

const VAR_INFO dummyVAR_INFO = {-1, "", "", {"", 0, 0, 0, 0, 0}};

void freeVarInfo(VAR_INFO* info) {
  if (info == NULL) {
    return;
  }
  free((void*)info->fileInfo.fileName);
  info->fileInfo.fileName = NULL;
  free((void*)info->name);
  info->name = NULL;
  free((void*)info->comment);
  info->comment = NULL;
}

} /* extern "C" */
