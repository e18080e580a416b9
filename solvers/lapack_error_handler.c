/* LAPACK's error handler, replacing the library's own (LAPACK lets a
 * program supply xerbla_). The reference one prints through the Fortran
 * runtime and stops the process; inside a unit that would take the host
 * down and would tie the unit to libgfortran. This one names the routine
 * and the argument on standard error and returns: the routine then returns
 * with INFO = -(argument number), which its caller reports as a failed
 * solve. It keeps no state, so instances on other threads are not
 * disturbed. */
#include "solvers/lapack.h"

#include <stddef.h>
#include <stdio.h>

void xerbla_(const char* routine_name, const int* argument, size_t name_length) {
  /* The name is a blank-padded Fortran string, not terminated. */
  int shown = 0;
  while ((size_t)shown < name_length && shown < 32 && routine_name[shown] != ' ' && routine_name[shown] != '\0')
    ++shown;
  fprintf(stderr, "LAPACK: on entry to %.*s, argument %d had an illegal value\n", shown, routine_name,
          argument ? *argument : 0);
}
