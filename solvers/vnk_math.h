/* Vector and matrix shells: a size around a bare array of doubles, with
 * guarded element access, whole-vector arithmetic, norms and log printers.
 * A shell made by an allocate routine owns its data; one made by a create
 * routine only wraps an array owned elsewhere. Misuse throws. */
#ifndef SOLVERS_VNK_MATH_H
#define SOLVERS_VNK_MATH_H

#ifdef __cplusplus
extern "C" {
#endif

/* Declares shells that pair a size with a pointer, so solvers can hand plain double arrays to
   shared arithmetic, norm and print routines. A shell is made, used and then released by the
   routine that matches how it was made: allocate with deallocate, create with destroy. In between,
   the set-data routines can point it at another array of the same shape. This forward declaration
   is enough for the one prototype that takes an equation entry by value. */
struct EQUATION_ENTRY;

/* Unsigned, so loops that count down need care: 0 minus 1 wraps to the largest value. */
typedef unsigned int _vnk_size;
typedef double _vnk_scalar;

typedef struct _vnk_vector {
  _vnk_size size;
  /* May be null in a wrapping shell until an array is set; the arithmetic routines then throw. */
  _vnk_scalar* data;
} _vnk_vector;

/* Column-major: element (i, j) at data[i + j*rows]. */
typedef struct _vnk_matrix {
  _vnk_size rows;
  _vnk_size cols;
  /* Holds rows*cols elements without gaps, which the flat loops over the whole storage rely on. */
  _vnk_scalar* data;
} _vnk_matrix;

/* Both kinds of shell have the same type and carry no mark of ownership, so the caller has to
   remember which release routine applies. */
_vnk_vector* _vnk_allocateVectorData(const _vnk_size size);
void _vnk_deallocateVectorData(_vnk_vector* vec);
_vnk_vector* _vnk_createVector(const _vnk_size size, _vnk_scalar* data);
void _vnk_destroyVector(_vnk_vector* vec);
void _vnk_copyVector(_vnk_vector* dest, const _vnk_vector* src);

_vnk_matrix* _vnk_allocateMatrixData(const _vnk_size rows, const _vnk_size cols);
void _vnk_deallocateMatrixData(_vnk_matrix* mat);
_vnk_matrix* _vnk_createMatrix(const _vnk_size rows, const _vnk_size cols, _vnk_scalar* data);
void _vnk_destroyMatrix(_vnk_matrix* mat);
_vnk_matrix* _vnk_copyMatrix(_vnk_matrix* mat);
_vnk_size _vnk_getMatrixSize(_vnk_matrix* mat);

/* Returns the shell's own pointer, not a copy, so writes through it change the vector. */
_vnk_scalar* _vnk_getVectorData(_vnk_vector* vec);
_vnk_size _vnk_getVectorSize(_vnk_vector* vec);
_vnk_scalar _vnk_getVectorElement(_vnk_vector* vec, const _vnk_size i);
void _vnk_setVectorElement(_vnk_vector* vec, const _vnk_size i, const _vnk_scalar s);
_vnk_scalar* _vnk_setVectorData(_vnk_vector* vec, _vnk_scalar* data);

_vnk_scalar* _vnk_getMatrixData(_vnk_matrix* mat);
_vnk_size _vnk_getMatrixRows(_vnk_matrix* mat);
_vnk_size _vnk_getMatrixCols(_vnk_matrix* mat);
/* Row first, then column, both counted from 0. */
_vnk_scalar _vnk_getMatrixElement(_vnk_matrix* mat, const _vnk_size i, const _vnk_size j);
void _vnk_setMatrixElement(_vnk_matrix* mat, const _vnk_size i, const _vnk_size j, const _vnk_scalar s);
_vnk_scalar* _vnk_setMatrixData(_vnk_matrix* mat, _vnk_scalar* data);

_vnk_vector* _vnk_fillVector(_vnk_vector* vec, _vnk_scalar s);
_vnk_vector* _vnk_negateVector(_vnk_vector* vec);
_vnk_vector* _vnk_multiplyScalarVector(_vnk_vector* vec, _vnk_scalar s);
_vnk_vector* _vnk_addVector(_vnk_vector* vec1, const _vnk_vector* vec2);
_vnk_vector* _vnk_subVector(_vnk_vector* vec1, const _vnk_vector* vec2);
_vnk_vector* _vnk_addVectorVector(_vnk_vector* dest, const _vnk_vector* vec1, const _vnk_vector* vec2);
_vnk_vector* _vnk_subVectorVector(_vnk_vector* dest, const _vnk_vector* vec1, const _vnk_vector* vec2);
_vnk_scalar _vnk_scalarProduct(const _vnk_vector* vec1, const _vnk_vector* vec2);
_vnk_scalar _vnk_sumVector(const _vnk_vector* vec);

_vnk_matrix* _vnk_fillMatrix(_vnk_matrix* mat, _vnk_scalar s);
_vnk_matrix* _vnk_fillIndentityMatrix(_vnk_matrix* mat);
_vnk_matrix* _vnk_negateMatrix(_vnk_matrix* mat);
_vnk_matrix* _vnk_multiplyScalarMatrix(_vnk_matrix* mat, _vnk_scalar s);
_vnk_matrix* _vnk_addMatrixMatrix(_vnk_matrix* mat1, const _vnk_matrix* mat2);
_vnk_matrix* _vnk_subtractMatrixMatrix(_vnk_matrix* mat1, const _vnk_matrix* mat2);
_vnk_matrix* _vnk_multiplyMatrixMatrix(_vnk_matrix* mat1, const _vnk_matrix* mat2);

void _vnk_printVector(_vnk_vector* vec, const char* name, const int logLevel);
/* Code that calls this needs the full definition of the entry, since it is passed by value. */
void _vnk_printVectorWithEquationInfo(_vnk_vector* vec, const char* name, const int logLevel, struct EQUATION_ENTRY eq);
void _vnk_printMatrix(_vnk_matrix* mat, const char* name, const int logLevel);

_vnk_scalar _vnk_euclideanVectorNorm(const _vnk_vector* vec);
_vnk_scalar _vnk_gen_euclideanVectorNorm(const _vnk_scalar* vec, const _vnk_size n);
_vnk_scalar _vnk_maximumVectorNorm(const _vnk_vector* vec);

#ifdef __cplusplus
}
#endif

#endif
