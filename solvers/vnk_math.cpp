/* Vector and matrix shells. Every misuse throws through the current thread
 * data, so the solvers that use them need no error codes. */
#include "solvers/vnk_math.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "simulation/simulation_data.h"
#include "util/vnk_error.h"

// Implements the vector and matrix shells: making and releasing them, element access, arithmetic,
// norms and log output. The routines check sizes and data pointers through a few shared assert
// helpers before they touch an element, so a refused call leaves its operands unchanged. Most
// arithmetic works in place on the first operand and returns it, which lets calls be chained.
// Matrix code uses column-major storage throughout, either through an explicit index or, where the
// position does not matter, as one flat run of rows*cols numbers.
static void assertVectorData(const _vnk_vector* vec, const char* text) {
  if (vec->data == NULL) {
    throwStreamPrint(NULL, "%s", text);
  }
}

static void assertMatrixData(const _vnk_matrix* mat, const char* text) {
  if (mat->data == NULL) {
    throwStreamPrint(NULL, "%s", text);
  }
}

// Refusing zero here also keeps calloc from being asked for no bytes, where it may return NULL and
// look like a lack of memory.
static void assertMatrixSizes(const _vnk_size rows, const _vnk_size cols) {
  if (rows == 0) {
    throwStreamPrint(NULL, "size of rows need greater zero");
  }
  if (cols == 0) {
    throwStreamPrint(NULL, "size of cols need greater zero");
  }
}

// The elements start at 0.0 because calloc clears them. The caller releases the result with
// _vnk_deallocateVectorData, which frees both blocks.
_vnk_vector* _vnk_allocateVectorData(const _vnk_size size) {
  if (size == 0) {
    throwStreamPrint(NULL, "size needs to be greater zero");
  }
  _vnk_vector* vec = (_vnk_vector*)malloc(sizeof(_vnk_vector));
  if (vec == NULL) {
    throwStreamPrint(NULL, "out of memory");
  }
  vec->data = (_vnk_scalar*)calloc(size, sizeof(_vnk_scalar));
  if (vec->data == NULL) {
    // The shell is freed before the throw, as nobody else holds a pointer to it yet.
    free(vec);
    throwStreamPrint(NULL, "out of memory");
  }
  vec->size = size;
  return vec;
}

// Frees whatever array the shell points to at this moment, so it must not be used on a shell that
// wraps somebody else's array.
void _vnk_deallocateVectorData(_vnk_vector* vec) {
  if (vec != NULL) {
    free(vec->data);
    free(vec);
  }
}

// A null data pointer is accepted: the shell can be made first and given its array later with
// _vnk_setVectorData. Until then the routines that check the data throw.
_vnk_vector* _vnk_createVector(const _vnk_size size, _vnk_scalar* data) {
  if (size == 0) {
    throwStreamPrint(NULL, "size needs to be greater zero");
  }
  _vnk_vector* vec = (_vnk_vector*)malloc(sizeof(_vnk_vector));
  if (vec == NULL) {
    throwStreamPrint(NULL, "out of memory");
  }
  vec->size = size;
  vec->data = data;
  return vec;
}

// Releases the shell alone; the wrapped array stays with its owner.
void _vnk_destroyVector(_vnk_vector* vec) { free(vec); }

// Copies the elements into dest's existing array, so the two shells share no storage afterwards.
// Both need arrays of their own before the call.
void _vnk_copyVector(_vnk_vector* dest, const _vnk_vector* src) {
  if (dest->size != src->size) {
    throwStreamPrint(NULL, "sizes of the vector need to be equal");
  }
  assertVectorData(dest, "_vnk_vector data is NULL pointer");
  assertVectorData(src, "_vnk_vector data is NULL pointer");
  memcpy(dest->data, src->data, (size_t)src->size * sizeof(_vnk_scalar));
}

_vnk_matrix* _vnk_allocateMatrixData(const _vnk_size rows, const _vnk_size cols) {
  assertMatrixSizes(rows, cols);
  _vnk_matrix* mat = (_vnk_matrix*)malloc(sizeof(_vnk_matrix));
  if (mat == NULL) {
    throwStreamPrint(NULL, "out of memory");
  }
  // Widening rows first makes the product a size_t: where that has 64 bits, 70000 by 70000 gives
  // 4900000000 elements, which would wrap in a 32-bit _vnk_size.
  mat->data = (_vnk_scalar*)calloc((size_t)rows * cols, sizeof(_vnk_scalar));
  if (mat->data == NULL) {
    free(mat);
    throwStreamPrint(NULL, "out of memory");
  }
  mat->rows = rows;
  mat->cols = cols;
  return mat;
}

void _vnk_deallocateMatrixData(_vnk_matrix* mat) {
  if (mat != NULL) {
    free(mat->data);
    free(mat);
  }
}

// Like _vnk_createVector, it takes a null data pointer for a later _vnk_setMatrixData. The array
// must hold rows*cols elements in column-major order.
_vnk_matrix* _vnk_createMatrix(const _vnk_size rows, const _vnk_size cols, _vnk_scalar* data) {
  assertMatrixSizes(rows, cols);
  _vnk_matrix* mat = (_vnk_matrix*)malloc(sizeof(_vnk_matrix));
  if (mat == NULL) {
    throwStreamPrint(NULL, "out of memory");
  }
  mat->rows = rows;
  mat->cols = cols;
  mat->data = data;
  return mat;
}

void _vnk_destroyMatrix(_vnk_matrix* mat) { free(mat); }

// The copy owns its data and is released with _vnk_deallocateMatrixData. A source without data
// gives a matrix of zeros, as the allocation clears it.
_vnk_matrix* _vnk_copyMatrix(_vnk_matrix* mat) {
  _vnk_matrix* copy = _vnk_allocateMatrixData(mat->rows, mat->cols);
  if (mat->data != NULL) {
    memcpy(copy->data, mat->data, (size_t)mat->rows * mat->cols * sizeof(_vnk_scalar));
  }
  return copy;
}

// Counts elements, not bytes.
_vnk_size _vnk_getMatrixSize(_vnk_matrix* mat) { return mat->rows * mat->cols; }

_vnk_scalar* _vnk_getVectorData(_vnk_vector* vec) { return vec->data; }

_vnk_size _vnk_getVectorSize(_vnk_vector* vec) { return vec->size; }

_vnk_scalar _vnk_getVectorElement(_vnk_vector* vec, const _vnk_size i) {
  // The index is unsigned, so a negative int passed by a caller arrives as a huge number and is
  // refused by this one comparison.
  if (i >= vec->size) {
    throwStreamPrint(NULL, "_vnk_vector size %d smaller than %d", (int)vec->size, (int)i);
  }
  assertVectorData(vec, "_vnk_vector data is NULL pointer");
  return vec->data[i];
}

void _vnk_setVectorElement(_vnk_vector* vec, const _vnk_size i, const _vnk_scalar s) {
  if (i >= vec->size) {
    throwStreamPrint(NULL, "_vnk_vector size %d smaller than %d", (int)vec->size, (int)i);
  }
  assertVectorData(vec, "_vnk_vector data is NULL pointer");
  vec->data[i] = s;
}

// Swaps the array but keeps the size, so the new array must hold at least vec->size elements.
// Nothing is freed: the returned pointer lets the caller put the old array back or release it.
_vnk_scalar* _vnk_setVectorData(_vnk_vector* vec, _vnk_scalar* data) {
  _vnk_scalar* previous = vec->data;
  vec->data = data;
  return previous;
}

_vnk_scalar* _vnk_getMatrixData(_vnk_matrix* mat) { return mat->data; }

_vnk_size _vnk_getMatrixRows(_vnk_matrix* mat) { return mat->rows; }

_vnk_size _vnk_getMatrixCols(_vnk_matrix* mat) { return mat->cols; }

// Checks row and column separately, since a row that is too large could still give a position
// inside the array: in a 2 by 3 matrix, (2, 0) would land on element (0, 1).
static void assertMatrixIndex(const _vnk_matrix* mat, const _vnk_size i, const _vnk_size j) {
  if (i >= mat->rows) {
    throwStreamPrint(NULL, "_vnk_matrix rows(%d) too small for %d", (int)mat->rows, (int)i);
  }
  if (j >= mat->cols) {
    throwStreamPrint(NULL, "_vnk_matrix cols(%d) too small for %d", (int)mat->cols, (int)j);
  }
  assertMatrixData(mat, "_vnk_matrix data is NULL pointer");
}

_vnk_scalar _vnk_getMatrixElement(_vnk_matrix* mat, const _vnk_size i, const _vnk_size j) {
  assertMatrixIndex(mat, i, j);
  // With 3 rows, element (1, 2) is at 1 + 2*3 = 7. The cast keeps the product from wrapping in
  // _vnk_size.
  return mat->data[i + (size_t)j * mat->rows];
}

void _vnk_setMatrixElement(_vnk_matrix* mat, const _vnk_size i, const _vnk_size j, const _vnk_scalar s) {
  assertMatrixIndex(mat, i, j);
  mat->data[i + (size_t)j * mat->rows] = s;
}

// Rows and columns stay as they are, so the new array must have the same layout. As with vectors,
// the previous array is handed back unfreed.
_vnk_scalar* _vnk_setMatrixData(_vnk_matrix* mat, _vnk_scalar* data) {
  _vnk_scalar* previous = mat->data;
  mat->data = data;
  return previous;
}

_vnk_vector* _vnk_fillVector(_vnk_vector* vec, _vnk_scalar s) {
  assertVectorData(vec, "_vnk_vector data is NULL pointer");
  for (_vnk_size i = 0; i < vec->size; ++i) {
    vec->data[i] = s;
  }
  return vec;
}

_vnk_vector* _vnk_negateVector(_vnk_vector* vec) {
  assertVectorData(vec, "_vnk_vector data is NULL pointer");
  for (_vnk_size i = 0; i < vec->size; ++i) {
    vec->data[i] = -vec->data[i];
  }
  return vec;
}

// Overwrites the vector; a caller that still needs the old values copies them first.
_vnk_vector* _vnk_multiplyScalarVector(_vnk_vector* vec, _vnk_scalar s) {
  assertVectorData(vec, "_vnk_vector data is NULL pointer");
  for (_vnk_size i = 0; i < vec->size; ++i) {
    vec->data[i] *= s;
  }
  return vec;
}

// Sizes are compared before the data, so a mismatch is reported even when an array is also
// missing.
static void assertTwoVectors(const _vnk_vector* vec1, const _vnk_vector* vec2) {
  if (vec1->size != vec2->size) {
    throwStreamPrint(NULL, "Vectors have not the same size %d != %d", (int)vec1->size, (int)vec2->size);
  }
  assertVectorData(vec1, "vector1 data is NULL pointer");
  assertVectorData(vec2, "vector2 data is NULL pointer");
}

_vnk_vector* _vnk_addVector(_vnk_vector* vec1, const _vnk_vector* vec2) {
  assertTwoVectors(vec1, vec2);
  for (_vnk_size i = 0; i < vec1->size; ++i) {
    vec1->data[i] += vec2->data[i];
  }
  return vec1;
}

_vnk_vector* _vnk_subVector(_vnk_vector* vec1, const _vnk_vector* vec2) {
  assertTwoVectors(vec1, vec2);
  for (_vnk_size i = 0; i < vec1->size; ++i) {
    vec1->data[i] -= vec2->data[i];
  }
  return vec1;
}

// Unlike _vnk_addVector, it leaves both operands as they are unless dest shares their array. dest
// may be one of them, since element i is read before it is written and not needed again.
_vnk_vector* _vnk_addVectorVector(_vnk_vector* dest, const _vnk_vector* vec1, const _vnk_vector* vec2) {
  if (dest->size != vec1->size || vec1->size != vec2->size) {
    throwStreamPrint(NULL, "Vectors have not the same size %d != %d != %d", (int)dest->size, (int)vec1->size,
                     (int)vec2->size);
  }
  assertVectorData(vec1, "vector1 data is NULL pointer");
  assertVectorData(vec2, "vector2 data is NULL pointer");
  assertVectorData(dest, "destination data is NULL pointer");
  for (_vnk_size i = 0; i < vec1->size; ++i) {
    dest->data[i] = vec1->data[i] + vec2->data[i];
  }
  return dest;
}

// Computes vec1 minus vec2, so the order of the operands matters; dest may be either of them, as
// in _vnk_addVectorVector.
_vnk_vector* _vnk_subVectorVector(_vnk_vector* dest, const _vnk_vector* vec1, const _vnk_vector* vec2) {
  if (dest->size != vec1->size || vec1->size != vec2->size) {
    throwStreamPrint(NULL, "Vectors have not the same size %d != %d", (int)vec1->size, (int)vec2->size);
  }
  assertVectorData(vec1, "vector1 data is NULL pointer");
  assertVectorData(vec2, "vector2 data is NULL pointer");
  assertVectorData(dest, "destination data is NULL pointer");
  for (_vnk_size i = 0; i < vec1->size; ++i) {
    dest->data[i] = vec1->data[i] - vec2->data[i];
  }
  return dest;
}

// Multiplies pairwise and adds from the first element on: {1, 2, 3} and {4, 5, 6} give 4 + 10 + 18
// = 32.
_vnk_scalar _vnk_scalarProduct(const _vnk_vector* vec1, const _vnk_vector* vec2) {
  if (vec1->size != vec2->size) {
    throwStreamPrint(NULL, "Vectors size doesn't match to multiply %d != %d ", (int)vec1->size, (int)vec2->size);
  }
  assertVectorData(vec1, "vector1 data is NULL pointer");
  assertVectorData(vec2, "vector2 data is NULL pointer");
  _vnk_scalar sum = 0;
  for (_vnk_size i = 0; i < vec1->size; ++i) {
    sum += vec1->data[i] * vec2->data[i];
  }
  return sum;
}

_vnk_scalar _vnk_sumVector(const _vnk_vector* vec) {
  assertVectorData(vec, "vector data is NULL pointer");
  _vnk_scalar sum = 0;
  for (_vnk_size i = 0; i < vec->size; ++i) {
    sum += vec->data[i];
  }
  return sum;
}

_vnk_matrix* _vnk_fillMatrix(_vnk_matrix* mat, _vnk_scalar s) {
  assertMatrixData(mat, "_vnk_matrix data is NULL pointer");
  // Every element is treated alike, so one flat loop over the storage replaces a row and column
  // loop.
  const size_t n = (size_t)mat->rows * mat->cols;
  for (size_t k = 0; k < n; ++k) {
    mat->data[k] = s;
  }
  return mat;
}

_vnk_matrix* _vnk_fillIndentityMatrix(_vnk_matrix* mat) {
  _vnk_fillMatrix(mat, 0.0);
  // A matrix need not be square: the ones stop at the shorter side, and the remaining rows or
  // columns stay zero.
  const _vnk_size n = mat->rows < mat->cols ? mat->rows : mat->cols;
  for (_vnk_size k = 0; k < n; ++k) {
    // Diagonal element (k, k) is at k + k*rows, which is k*(rows + 1). With 3 rows the ones go to
    // positions 0, 4 and 8.
    mat->data[(size_t)k * (mat->rows + 1)] = 1.0;
  }
  return mat;
}

_vnk_matrix* _vnk_negateMatrix(_vnk_matrix* mat) { return _vnk_multiplyScalarMatrix(mat, -1.0); }

_vnk_matrix* _vnk_multiplyScalarMatrix(_vnk_matrix* mat, _vnk_scalar s) {
  assertMatrixData(mat, "_vnk_matrix data is NULL pointer");
  const size_t n = (size_t)mat->rows * mat->cols;
  for (size_t k = 0; k < n; ++k) {
    mat->data[k] *= s;
  }
  return mat;
}

// Both dimensions must agree, not just the element count: 2 by 3 and 3 by 2 are refused although
// each holds 6 numbers.
static void assertTwoMatrices(const _vnk_matrix* mat1, const _vnk_matrix* mat2) {
  if (mat1->rows != mat2->rows || mat1->cols != mat2->cols) {
    throwStreamPrint(NULL, "matrixes have not the same size ((%d,%d)!=(%d,%d))", (int)mat1->rows, (int)mat1->cols,
                     (int)mat2->rows, (int)mat2->cols);
  }
  assertMatrixData(mat1, "matrix1 data is NULL pointer");
  assertMatrixData(mat2, "matrix2 data is NULL pointer");
}

_vnk_matrix* _vnk_addMatrixMatrix(_vnk_matrix* mat1, const _vnk_matrix* mat2) {
  assertTwoMatrices(mat1, mat2);
  const size_t n = (size_t)mat1->rows * mat1->cols;
  for (size_t k = 0; k < n; ++k) {
    mat1->data[k] += mat2->data[k];
  }
  return mat1;
}

_vnk_matrix* _vnk_subtractMatrixMatrix(_vnk_matrix* mat1, const _vnk_matrix* mat2) {
  assertTwoMatrices(mat1, mat2);
  const size_t n = (size_t)mat1->rows * mat1->cols;
  for (size_t k = 0; k < n; ++k) {
    mat1->data[k] -= mat2->data[k];
  }
  return mat1;
}

/* mat1 := mat1 * mat2 for square operands of the same size (the only case
 * the solvers could need); other shapes are refused, since the result would
 * not fit in mat1's storage. */
_vnk_matrix* _vnk_multiplyMatrixMatrix(_vnk_matrix* mat1, const _vnk_matrix* mat2) {
  if (mat1->cols != mat2->rows) {
    throwStreamPrint(NULL, "matrixes size doesn't match to multiply(%d!=%d)", (int)mat1->cols, (int)mat2->rows);
  }
  assertMatrixData(mat1, "matrix1 data is NULL pointer");
  assertMatrixData(mat2, "matrix2 data is NULL pointer");
  // mat2 has to be n by n, so that an r by n mat1 gives an r by n result that fits its storage.
  // The row count of mat1 is not restricted.
  if (mat2->cols != mat1->cols) {
    throwStreamPrint(NULL, "matrixes size doesn't match to multiply(%d!=%d)", (int)mat1->cols, (int)mat2->cols);
  }
  const _vnk_size r = mat1->rows, n = mat1->cols;
  // The result is built in a separate array because each row of mat1 is read again for every
  // column of the result. This also lets mat2 be the same matrix as mat1.
  _vnk_scalar* product = (_vnk_scalar*)calloc((size_t)r * n, sizeof(_vnk_scalar));
  if (product == NULL) {
    throwStreamPrint(NULL, "out of memory");
  }
  for (_vnk_size i = 0; i < r; ++i) {
    for (_vnk_size j = 0; j < n; ++j) {
      _vnk_scalar sum = 0;
      for (_vnk_size k = 0; k < n; ++k) {
        // k runs along row i of mat1, with stride r, and down column j of mat2, whose columns are
        // n long.
        sum += mat1->data[i + (size_t)k * r] * mat2->data[k + (size_t)j * n];
      }
      product[i + (size_t)j * r] = sum;
    }
  }
  memcpy(mat1->data, product, (size_t)r * n * sizeof(_vnk_scalar));
  free(product);
  return mat1;
}

void _vnk_printVector(_vnk_vector* vec, const char* name, const int logLevel) {
  // An inactive stream returns before the data check, so a vector without data throws only when
  // logging is on.
  if (!ACTIVE_STREAM(logLevel)) {
    return;
  }
  // Checked ahead of the heading, so this throw cannot come between the heading and its
  // messageClose.
  assertVectorData(vec, "Vector data is NULL pointer");
  infoStreamPrint(logLevel, 1, "%s", name);
  for (_vnk_size i = 0; i < vec->size; ++i) {
    infoStreamPrint(logLevel, 0, "[%2d] %20.12g", (int)i + 1, vec->data[i]);
  }
  messageClose(logLevel);
}

void _vnk_printVectorWithEquationInfo(_vnk_vector* vec, const char* name, const int logLevel, EQUATION_ENTRY eq) {
  if (!ACTIVE_STREAM(logLevel)) {
    return;
  }
  assertVectorData(vec, "Vector data is NULL pointer");
  infoStreamPrint(logLevel, 1, "%s", name);
  for (_vnk_size i = 0; i < vec->size; ++i) {
    // Elements beyond the equation's defined variables are still printed, with an empty name.
    // Labels count from 1, the index from 0.
    const char* varName = ((int32_t)i < eq.numDefines && eq.defines != NULL) ? eq.defines[i] : "";
    infoStreamPrint(logLevel, 0, "[%3d] %-40s = %20.12g", (int)i + 1, varName, vec->data[i]);
  }
  messageClose(logLevel);
}

void _vnk_printMatrix(_vnk_matrix* mat, const char* name, const int logLevel) {
  if (!ACTIVE_STREAM(logLevel)) {
    return;
  }
  assertMatrixData(mat, "matrix data is NULL pointer");
  // Twenty characters per column leave room to spare: the longest number %10g writes for a double,
  // such as -1.23457e-308, takes 13 and the blank one more. Three columns give 61 bytes, with the
  // terminator.
  const size_t bufferSize = (size_t)mat->cols * 20 + 1;
  char* buffer = (char*)malloc(bufferSize);
  if (buffer == NULL) {
    throwStreamPrint(NULL, "out of memory");
  }
  infoStreamPrint(logLevel, 1, "%s", name);
  for (_vnk_size i = 0; i < mat->rows; ++i) {
    size_t used = 0;
    buffer[0] = '\0';
    for (_vnk_size j = 0; j < mat->cols; ++j) {
      int written = snprintf(buffer + used, bufferSize - used, "%10g ", mat->data[i + (size_t)j * mat->rows]);
      // snprintf returns the length it wanted to write, so a value that reaches the remaining room
      // means a cut entry. The row then ends there and is printed as far as it got.
      if (written < 0 || (size_t)written >= bufferSize - used) {
        used = bufferSize - 1;
        break;
      }
      used += (size_t)written;
    }
    infoStreamPrint(logLevel, 0, "%s", buffer);
  }
  messageClose(logLevel);
  free(buffer);
}

// Works on a bare array, so callers need no shell. {3, 4} gives sqrt(9 + 16) = 5.
_vnk_scalar _vnk_gen_euclideanVectorNorm(const _vnk_scalar* vec, const _vnk_size n) {
  if (n == 0) {
    throwStreamPrint(NULL, "Vector size is greater than zero");
  }
  if (vec == NULL) {
    throwStreamPrint(NULL, "Vector data is NULL pointer");
  }
  _vnk_scalar sum = 0;
  for (_vnk_size i = 0; i < n; ++i) {
    sum += vec[i] * vec[i];
  }
  return sqrt(sum);
}

// Leaves the checks for size zero and missing data to the routine it calls.
_vnk_scalar _vnk_euclideanVectorNorm(const _vnk_vector* vec) {
  return _vnk_gen_euclideanVectorNorm(vec->data, vec->size);
}

_vnk_scalar _vnk_maximumVectorNorm(const _vnk_vector* vec) {
  if (vec->size == 0) {
    throwStreamPrint(NULL, "Vector size is greater the zero");
  }
  assertVectorData(vec, "Vector data is NULL pointer");
  // Starting from the first element is why an empty vector is refused above. {1, -4, 3} gives 4,
  // as absolute values are compared.
  _vnk_scalar norm = fabs(vec->data[0]);
  for (_vnk_size i = 1; i < vec->size; ++i) {
    if (fabs(vec->data[i]) > norm) {
      norm = fabs(vec->data[i]);
    }
  }
  return norm;
}
