/* Hands an assertion caught by a solver's pass-through frame on to the
 * recovery point before it. */
#include "solvers/assertionPassThrough.h"

#include <stdio.h>
#include <stdlib.h>

void passJumpOn(jmp_buf* target, const char* frameName, const char* what) {
  if (target == NULL) {
    fprintf(stderr, "%s: %s found no recovery point\n", frameName, what);
    abort();
  }
  longjmp(*target, 1);
}
