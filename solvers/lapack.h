/* The LAPACK routines the runtime and its users call, in the Fortran calling
 * convention (arguments by address, trailing hidden lengths of character
 * arguments left to the default), and the error handler the runtime puts
 * in the library's place (solvers/lapack_error_handler.c). */
#ifndef SOLVERS_LAPACK_H
#define SOLVERS_LAPACK_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void dgesv_(int* n, int* nrhs, double* a, int* lda, int* ipiv, double* b, int* ldb, int* info);
void dgetrs_(char* trans, int* n, int* nrhs, double* a, int* lda, int* ipiv, double* b, int* ldb, int* info);
void xerbla_(const char* routine_name, const int* argument, size_t name_length);

#ifdef __cplusplus
}
#endif

#endif
