/* Linear systems: set-up, static-data refresh and release of all systems of
 * an instance, the element setters, the solve entry with its fallback chain
 * (LAPACK, then the strict tearing set or total pivoting) and the checks. */
#include "solvers/linearSystem.h"

#include <stdlib.h>
#include <string.h>

#include "simulation/model_help.h"
#include "simulation/options.h"
#include "simulation/simulation_data.h"
#include "simulation/simulation_info_json.h"
#include "solvers/linearSolverLapack.h"
#include "solvers/linearSolverTotalPivot.h"
#include "solvers/systemRecords.h"
#include "util/utility.h"
#include "util/vnk_error.h"

// Builds, solves and releases the linear equation systems of an instance, keeping separate working
// memory for each thread. Set-up must come first: it allocates the arrays, picks the element
// setters and prepares the data of the solvers that the chosen method needs. A solve then runs
// those solvers, stores the outcome in the system's status and ends in the check, which turns that
// status into the return value and the warning. Release walks the same records and chooses by the
// same method setting, so that setting has to stay unchanged between set-up and release.
static const char* const UMFPACK_MISSING =
    "VNK is compiled without UMFPACK, if you want use umfpack please compile VNK with UMFPACK.";

static const char* const OUT_OF_MEMORY = "Out of memory";

static double* allocDoubles(THREAD_DATA* threadData, size_t count) {
  return allocSystemValues(threadData, count, OUT_OF_MEMORY);
}

// Prepares one system after another, in an order that matters: thread records, Jacobian, density,
// static data, then solver memory. A failure leaves through throwStreamPrint, so systems later in
// the array stay untouched, and the return value is 0 whenever the function returns.
int initializeLinearSystems(SIM_DATA* data, THREAD_DATA* threadData) {
  SIMULATION_STATE* info = data->simulationInfo;
  EQ_SYSTEM_LINEAR* systems = info->linearSystems;
  const long count = data->model->numLinearSystems;
  const int maxThreads = vnk_get_max_threads();

  infoStreamPrint(LOG_LS, 1, "initialize linear system solvers");
  infoStreamPrint(LOG_LS, 0, "%ld linear systems", count);

  for (long i = 0; i < count; ++i) {
    EQ_SYSTEM_LINEAR* system = &systems[i];
    const long size = system->size;
    // A negative size counts as 0, since a direct cast to size_t would turn it into a huge
    // allocation.
    const size_t n = (size_t)(size > 0 ? size : 0);

    /* Every allocation is stored in the record at once and every pointer
     * starts null, so that a throw further on leaves only what
     * freeLinearSystems releases. */
    if (allocLinSystThreadData(system) != 0) {
      throwStreamPrint(threadData, "%s", OUT_OF_MEMORY);
    }
    system->totalTime = 0.0;
    system->fallbackActive = 0;
    for (int t = 0; t < maxThreads; ++t) {
      system->perThread[t].b = allocDoubles(threadData, n);
    }

    // Mode 1 takes the matrix from an analytic Jacobian, so the column function and the Jacobian
    // record are checked before the initializer runs.
    if (system->assemblyMode == 1) {
      if (system->jacIndex != -1 && system->jacColumnFn == NULL) {
        throwStreamPrint(threadData, "jacobian function pointer is invalid");
      }
      /* Without a Jacobian record the system cannot be assembled at all. */
      if (system->jacIndex < 0 || system->jacInitFn == NULL) {
        // With the index at -1, freeLinearSystems skips the Jacobian of this system, which was
        // never initialized here.
        system->jacIndex = -1;
        throwStreamPrint(threadData, "Failed to initialize the jacobian for torn linear system %d.",
                         (int)system->eqIndex);
      }
      JACOBIAN_DATA* jacobian = &info->jacobians[system->jacIndex];
      if (system->jacInitFn(data, threadData, jacobian) != 0) {
        /* Release what the failed initializer may have left, since the
         * record's index is given up here. */
        freeAnalyticJacobian(jacobian);
        system->jacIndex = -1;
        throwStreamPrint(threadData, "Failed to initialize the jacobian for torn linear system %d.",
                         (int)system->eqIndex);
      }
      // Replaces the count in the record by that of the sparsity pattern, or by 0 without a
      // pattern. This has to happen before the density is computed from it. In mode 0 the count
      // already in the record is used.
      system->nonZeroElements = jacobian->sparsity != NULL ? (long)jacobian->sparsity->numNonZeros : 0;
      // Only the entry of thread 0 gets the Jacobian; in the other entries the pointer stays null
      // from the calloc.
      system->perThread[0].jacobian = jacobian;
    }

    // Share of nonzero entries in the full matrix: 500 nonzeros at size 100 give 500 / 10000 =
    // 0.05. The system is marked sparse only if this is at most the maximum density and the size
    // is at least the minimum, both limits included.
    const double density = (double)system->nonZeroElements / (double)(size * size);
    if (linearSparseSolverMaxDensity >= density && size >= linearSparseSolverMinSize) {
      system->useSparse = 1;
      infoStreamPrint(LOG_STDOUT, 0,
                      "Using sparse solver for linear system %d,\nbecause density of %.3f remains under threshold "
                      "of %.3f and size of %d exceeds threshold of %d.\nThe maximum density and the minimal system "
                      "size for using sparse solvers can be specified\nusing the runtime flags "
                      "'<-lssMaxDensity=value>' and '<-lssMinSize=value>'.",
                      (int)i, density, linearSparseSolverMaxDensity, (int)size, (int)linearSparseSolverMinSize);
    }

    // These three arrays must exist before staticDataFn is called with the record;
    // updateStaticDataOfLinearSystems insists on the same before it calls the function again.
    system->nominalValues = allocDoubles(threadData, n);
    system->minValues = allocDoubles(threadData, n);
    system->maxValues = allocDoubles(threadData, n);
    system->staticDataFn(data, threadData, system);

    // The only way past this block is LSS_DEFAULT, which clears the mark, so a system that reaches
    // the dense set-up below has useSparse at 0. The other cases have no break because
    // throwStreamPrint does not come back.
    if (system->useSparse) {
      switch (info->sparseLsMethod) {
        case LSS_DEFAULT: {
          const int indexes[2] = {1, (int)system->eqIndex};
          infoStreamPrintWithEquationIndexes(LOG_STDOUT, 0, indexes,
                                             "The simulation runtime does not have access to sparse solvers. "
                                             "Defaulting to a dense linear system solver instead.");
          system->useSparse = 0;
          break;
        }
        case LSS_LIS:
          throwStreamPrint(threadData, "VNK is compiled without sparse linear solver Lis.");
        case LSS_KLU:
        case LSS_UMFPACK:
          throwStreamPrint(threadData,
                           "VNK is compiled without UMFPACK, if you want use klu or umfpack please "
                           "compile VNK with UMFPACK.");
        default:
          throwStreamPrint(threadData, "unrecognized sparse linear solver (%d)", (int)info->sparseLsMethod);
      }
    }

    switch (info->lsMethod) {
      case LS_LAPACK:
      case LS_TOTALPIVOT:
      case LS_DEFAULT:
        // The generated assembly code writes through these two pointers, so they have to match the
        // dense column-major storage allocated below.
        system->setAElementFn = setAElement;
        system->setBElementFn = setBElement;
        for (int t = 0; t < maxThreads; ++t) {
          system->perThread[t].A = allocDoubles(threadData, n * n);
          // The two tests are written as exclusions so that LS_DEFAULT passes both: it tries
          // LAPACK first and needs the total pivoting data ready for the fallback. LS_LAPACK and
          // LS_TOTALPIVOT get the data of their own solver only.
          if (info->lsMethod != LS_TOTALPIVOT) {
            allocateLapackData((int)size, &system->perThread[t].solverData[0]);
            // Room for the matrix inputs is held in the LAPACK data, so it must follow
            // allocateLapackData. It is made only in mode 1 and when the model supplies the
            // function that writes those values; a count of 0 is accepted.
            if (system->matrixInputsFn != NULL && system->assemblyMode == 1 && system->numMatrixInputs >= 0) {
              allocateLapackMatrixInputs(system->perThread[t].solverData[0], system->numMatrixInputs);
            }
          }
          if (info->lsMethod != LS_LAPACK) {
            allocateTotalPivotData((int)size, &system->perThread[t]);
          }
        }
        break;
      case LS_UMFPACK:
        throwStreamPrint(threadData, "%s", UMFPACK_MISSING);
      default:
        throwStreamPrint(threadData, "unrecognized dense linear solver (%d)", (int)info->lsMethod);
    }
  }

  messageClose(LOG_LS);
  return 0;
}

// Runs staticDataFn again for each system on the arrays allocated at set-up. A null array means
// that set-up has not run or that the system was already released, and it throws instead of
// passing the record on.
int updateStaticDataOfLinearSystems(SIM_DATA* data, THREAD_DATA* threadData) {
  EQ_SYSTEM_LINEAR* systems = data->simulationInfo->linearSystems;
  infoStreamPrint(LOG_LS_V, 1, "update static data of linear system solvers");
  for (long i = 0; i < data->model->numLinearSystems; ++i) {
    EQ_SYSTEM_LINEAR* system = &systems[i];
    if (system->nominalValues == NULL || system->minValues == NULL || system->maxValues == NULL) {
      throwStreamPrint(threadData, "Static data of Linear system not initialized for linear system %i", (int)i);
    }
    system->staticDataFn(data, threadData, system);
  }
  messageClose(LOG_LS_V);
  return 0;
}

// Also copes with a set-up that was cut short: a null system array ends the loop at once, and a
// system without thread records skips the solver part. The thread count must equal the one at
// set-up, because it bounds the loops over perThread.
int freeLinearSystems(SIM_DATA* data, THREAD_DATA* threadData) {
  SIMULATION_STATE* info = data->simulationInfo;
  EQ_SYSTEM_LINEAR* systems = info->linearSystems;
  const int maxThreads = vnk_get_max_threads();

  infoStreamPrint(LOG_LS_V, 1, "free linear system solvers");
  for (long i = 0; systems != NULL && i < data->model->numLinearSystems; ++i) {
    EQ_SYSTEM_LINEAR* system = &systems[i];
    freeSystemValues(&system->nominalValues);
    freeSystemValues(&system->minValues);
    freeSystemValues(&system->maxValues);

    if (system->assemblyMode == 1 && system->jacIndex >= 0 && info->jacobians != NULL) {
      freeAnalyticJacobian(&info->jacobians[system->jacIndex]);
    }

    if (system->perThread != NULL) {
      for (int t = 0; t < maxThreads; ++t) {
        freeSystemValues(&system->perThread[t].b);
      }
      switch (info->lsMethod) {
        case LS_LAPACK:
        case LS_TOTALPIVOT:
        case LS_DEFAULT:
          for (int t = 0; t < maxThreads; ++t) {
            // The tests below mirror those of the set-up, so each method releases exactly the
            // solver data it allocated.
            freeSystemValues(&system->perThread[t].A);
            if (info->lsMethod != LS_TOTALPIVOT) {
              freeLapackData(&system->perThread[t].solverData[0]);
            }
            if (info->lsMethod != LS_LAPACK) {
              freeTotalPivotData(&system->perThread[t]);
            }
          }
          break;
        case LS_UMFPACK:
          /* Set-up refused these methods before any solver data existed. */
          freeLinSystThreadData(system);
          throwStreamPrint(threadData, "%s", UMFPACK_MISSING);
        default:
          // The thread records go before the throw, because the call after the switch is then no
          // longer reached.
          freeLinSystThreadData(system);
          throwStreamPrint(threadData, "unrecognized dense linear solver (data->simulationInfo->lsMethod)");
      }
      // Last, since the loops above reach the arrays and solver data through these records.
      freeLinSystThreadData(system);
    }
  }
  messageClose(LOG_LS_V);
  return 0;
}

// Within the solvers' results 0 means failure, while the value returned to the caller comes from
// the check, where 0 means solved.
int solve_linear_system(SIM_DATA* data, THREAD_DATA* threadData, int sysNumber, double* x) {
  SIMULATION_STATE* info = data->simulationInfo;
  EQ_SYSTEM_LINEAR* system = &info->linearSystems[sysNumber];
  int result = 0;

  /* Division guards of the model equations stay active from here on. */
  info->divisionGuard = 1;

  switch (info->lsMethod) {
    case LS_LAPACK:
      result = solveLapack(data, threadData, sysNumber, x);
      break;
    case LS_TOTALPIVOT:
      result = solveTotalPivot(data, threadData, sysNumber, x);
      break;
    case LS_DEFAULT: {
      const int lapackResult = solveLapack(data, threadData, sysNumber, x);
      if (lapackResult != 0) {
        // A LAPACK success ends a run of fallbacks, so the next failure is reported on LOG_STDOUT
        // again.
        system->fallbackActive = 0;
        result = lapackResult;
      } else if (system->strictTearingFn != NULL) {
        if (ACTIVE_STREAM(LOG_DT)) {
          infoStreamPrint(LOG_DT, 1, "Solving the casual tearing set failed! Now the strict tearing set is used.");
          messageClose(LOG_DT);
        }
        // A strict tearing set takes the place of total pivoting: if it fails as well, the result
        // is 0 and no further solver is tried. Success is recorded as 2, which keeps it apart from
        // a direct solution.
        if (system->strictTearingFn(data, threadData) != 0) {
          system->fallbackActive = 0;
          result = 2;
        } else {
          system->fallbackActive = 1;
          result = 0;
        }
      } else {
        /* Only the first of consecutive fallbacks is visible by default. */
        const int stream = system->fallbackActive ? LOG_LS : LOG_STDOUT;
        // The stream was chosen from the flag before it is set below. With three failures in a row
        // the first warning goes to LOG_STDOUT and the next two to LOG_LS.
        warningStreamPrint(stream, 0,
                           "The default linear solver fails, the fallback solver with total pivoting is started at "
                           "time %f. That might raise performance issues, for more information use -lv LOG_LS.",
                           data->timePoints[0]->time);
        result = solveTotalPivot(data, threadData, sysNumber, x);
        system->fallbackActive = 1;
      }
      break;
    }
    case LS_UMFPACK:
      throwStreamPrint(threadData, "%s", UMFPACK_MISSING);
    default:
      throwStreamPrint(threadData, "unrecognized dense linear solver (%d)", (int)info->lsMethod);
  }

  // Must be stored before the check, which reads the outcome from the record and not from the
  // local variable.
  system->status = (unsigned char)result;
  system->totalTime += 0.0; /* no clock is read */
  system->callCount += 1;
  return check_linear_solution(data, 1, sysNumber);
}

// Passes the address of the status on, so the helper works on the record itself and not on a copy.
// Only result 1, not solved, leads to the warning; 0 and 2 are returned silently.
int check_linear_solution(SIM_DATA* data, int printFailingSystems, int sysNumber) {
  EQ_SYSTEM_LINEAR* system = &data->simulationInfo->linearSystems[sysNumber];

  const int result = takeSystemCheckResult(&system->status);
  if (result != 1 || !printFailingSystems) {
    return result;
  }

  const int indexes[2] = {1, (int)system->eqIndex};
  warningStreamPrintWithEquationIndexes(LOG_STDOUT, 1, indexes,
                                        "Solving linear system %d fails at time %g. For more information use -lv "
                                        "LOG_LS.",
                                        (int)system->eqIndex, data->timePoints[0]->time);
  printSystemVariableStarts(data, system->eqIndex, LOG_LS);
  messageCloseWarning(LOG_STDOUT);
  return 1;
}

// Stops at the first system with a nonzero result, so later systems are neither checked nor
// reported in that call.
int check_linear_solutions(SIM_DATA* data, int printFailingSystems) {
  for (long i = 0; i < data->model->numLinearSystems; ++i) {
    if (check_linear_solution(data, printFailingSystems, (int)i) != 0) {
      return 1;
    }
  }
  return 0;
}

// Writes into the matrix of the calling thread, so threads that assemble at the same time do not
// overwrite each other. At size 3, row 1 and column 2 land at 2*3 + 1 = 7. Indices start at 0 and
// are not range-checked.
void setAElement(int row, int col, double value, int nth, EQ_SYSTEM_LINEAR* system) {
  (void)nth;
  LS_THREAD_DATA* threadData = &system->perThread[vnk_get_thread_num()];
  threadData->A[(size_t)col * (size_t)system->size + (size_t)row] = value;
}

// Like setAElement, it writes to the calling thread's own array, with a row from 0 to size - 1
// expected.
void setBElement(int row, double value, EQ_SYSTEM_LINEAR* system) {
  LS_THREAD_DATA* threadData = &system->perThread[vnk_get_thread_num()];
  threadData->b[row] = value;
}

void printLinearSystemSolution(SIM_DATA* data, const EQ_SYSTEM_LINEAR* system, const double* x, double residualNorm,
                               int fullPrecision) {
  EQUATION_ENTRY eq = modelInfoGetEquation(&data->model->modelInfo, (int)system->eqIndex);
  if (system->assemblyMode == 1) {
    infoStreamPrint(LOG_LS_V, 1, "Residual Norm %.15g of solution x:", residualNorm);
  } else {
    infoStreamPrint(LOG_LS_V, 1, "Solution x:");
  }
  infoStreamPrint(LOG_LS_V, 0, "System %d numVars %d.", (int)system->eqIndex, (int)eq.numDefines);
  for (int i = 0; i < (int)system->size; ++i) {
    // The model info may list fewer names than the system has unknowns, or none; the value is then
    // printed without a name. Printed positions start at 1.
    const char* name = (eq.defines != NULL && i < eq.numDefines) ? eq.defines[i] : "";
    if (fullPrecision) {
      infoStreamPrint(LOG_LS_V, 0, "[%d] %s = %.15g", i + 1, name, x[i]);
    } else {
      infoStreamPrint(LOG_LS_V, 0, "[%d] %s = %g", i + 1, name, x[i]);
    }
  }
  messageClose(LOG_LS_V);
}

void printLinearSystemSolvingStatistics(SIM_DATA* data, int sysNumber, int stream) {
  EQ_SYSTEM_LINEAR* system = &data->simulationInfo->linearSystems[sysNumber];
  infoStreamPrint(stream, 1,
                  "Linear system %d with (size = %d, nonZeroElements = %d, density = %.2f %%) solver statistics:",
                  (int)system->eqIndex, (int)system->size, (int)system->nonZeroElements,
                  100.0 * (double)system->nonZeroElements / (double)(system->size * system->size));
  infoStreamPrint(stream, 0, " number of calls                : %ld", (long)system->callCount);
  infoStreamPrint(stream, 0, " average time per call          : %g", system->totalTime / system->callCount);
  infoStreamPrint(stream, 0, " time of jacobian evaluations   : %g", system->jacobianTime);
  infoStreamPrint(stream, 0, " total time                     : %g", system->totalTime);
  messageClose(stream);
}

// The zeroed memory matters: it makes the pointers in the records start null, which release after
// a partial set-up depends on. Failure is returned as -1, and the caller does the throwing.
int allocLinSystThreadData(EQ_SYSTEM_LINEAR* system) {
  system->perThread = (LS_THREAD_DATA*)calloc((size_t)vnk_get_max_threads(), sizeof(LS_THREAD_DATA));
  return system->perThread != NULL ? 0 : -1;
}

// Frees only the array of records, so what they point to must be released beforehand. The null
// pointer makes a second freeLinearSystems skip this part.
void freeLinSystThreadData(EQ_SYSTEM_LINEAR* system) {
  free(system->perThread);
  system->perThread = NULL;
}
