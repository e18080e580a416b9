/* The end of the solvers' pass-through frames. A model assertion goes to
 * the thread's qrl_jumper and ends the host's whole call; a solver frame on
 * its way catches it only to put back what the frame changed, and then
 * hands it on to the recovery point that was in force before the frame. */
#ifndef SOLVERS_ASSERTIONPASSTHROUGH_H
#define SOLVERS_ASSERTIONPASSTHROUGH_H

#include <setjmp.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Jump on to target, the recovery point in force before the frame for what
 * it caught (what: "an assertion", "an error"). Without one the process
 * cannot go on: the frame's name and the reason go to standard error, and
 * it aborts. */
__attribute__((noreturn)) void passJumpOn(jmp_buf* target, const char* frameName, const char* what);

#ifdef __cplusplus
}
#endif

#endif
