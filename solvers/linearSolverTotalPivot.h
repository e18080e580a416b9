/* Linear solver by Gaussian elimination with total pivoting; accepts
 * consistent rank-deficient systems (free variables 0). */
#ifndef SOLVERS_LINEARSOLVERTOTALPIVOT_H
#define SOLVERS_LINEARSOLVERTOTALPIVOT_H

#ifdef __cplusplus
extern "C" {
#endif

struct SIM_DATA;
struct THREAD_DATA;
struct LS_THREAD_DATA;

typedef struct TOTAL_PIVOT_SOLVER_DATA {
  double* Ab;    /* n*(n+1), column-major, leading dimension n; column n the right-hand side */
  double* b;     /* n: residual after a Newton step */
  double* x;     /* n+1: x[n] = 1 */
  int* rowOrder; /* n */
  int* colOrder; /* n+1 */
} TOTAL_PIVOT_SOLVER_DATA;

int allocateTotalPivotData(int n, struct LS_THREAD_DATA* threadData);
int freeTotalPivotData(struct LS_THREAD_DATA* threadData);
int getAnalyticalJacobianTotalPivot(struct SIM_DATA* data, struct THREAD_DATA* threadData, double* jac, int sysNumber);
/* Solves Ab*(x, 1) = 0. 0 solved, -1 inconsistent. */
int solveSystemWithTotalPivotSearchLS(int n, double* x, double* A, int* indRow, int* indCol, int* rank);
/* 1 solved, 0 not solved. */
int solveTotalPivot(struct SIM_DATA* data, struct THREAD_DATA* threadData, int sysNumber, double* aux_x);

void debugMatrixDoubleLS(int logName, const char* matrixName, double* matrix, int n, int m);
void debugVectorDoubleLS(int logName, const char* vectorName, double* vector, int n);
void debugStringLS(int logName, const char* message);
void debugIntLS(int logName, const char* message, int value);
void vecMultScalingLS(int n, double* a, double* b, double* c);
void vecAddScalLS(int n, double* a, double* b, double s, double* c);
void vecAddLS(int n, double* a, double* b, double* c);
void vecCopyLS(int n, double* a, double* b);
void vecConstLS(int n, double value, double* a);
void vecScalarMultLS(int n, double* a, double s, double* b);
void getIndicesOfPivotElementLS(int* n, int* m, int* l, double* A, int* indRow, int* indCol, int* pRow, int* pCol,
                                double* absMax);

#ifdef __cplusplus
}
#endif

#endif
