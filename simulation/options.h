/* Runtime flags (names, descriptions, kinds, the "given" markers and values
 * filled by the command-line parser), the process-wide option values with
 * their defaults, and the method name tables. Inside a unit nothing runs the
 * parser: every flag is unset and every option keeps its default. */
#ifndef SIMULATION_OPTIONS_H
#define SIMULATION_OPTIONS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum _FLAG {
  FLAG_UNKNOWN = 0,
  FLAG_ABORT_SLOW_SIMULATION,            /* 1 -abortSlowSimulation (switch) */
  FLAG_ALARM,                            /* 2 -alarm (value) */
  FLAG_CLOCK,                            /* 3 -clock (value) */
  FLAG_CPU,                              /* 4 -cpu (switch) */
  FLAG_CSV_OSTEP,                        /* 5 -csvOstep (value) */
  FLAG_CVODE_NONLINEAR_SOLVER_ITERATION, /* 6 -cvodeNonlinearSolverIteration (value) */
  FLAG_CVODE_LINEAR_MULTISTEP_METHOD,    /* 7 -cvodeLinearMultistepMethod (value) */
  FLAG_CX,                               /* 8 -cx (value) */
  FLAG_DAE_MODE,                         /* 9 -daeMode (switch) */
  FLAG_DELTA_X_LINEARIZE,                /* 10 -deltaXLinearize (value) */
  FLAG_DELTA_X_SOLVER,                   /* 11 -deltaXSolver (value) */
  FLAG_EMBEDDED_SERVER,                  /* 12 -embeddedServer (value) */
  FLAG_EMBEDDED_SERVER_PORT,             /* 13 -embeddedServerPort (value) */
  FLAG_MAT_SYNC,                         /* 14 -mat_sync (value) */
  FLAG_EMIT_PROTECTED,                   /* 15 -emit_protected (switch) */
  FLAG_EPS,                              /* 16 -eps (value) */
  FLAG_F,                                /* 17 -f (value) */
  FLAG_HELP,                             /* 18 -help (value) */
  FLAG_HOM_ADAPT_BEND,                   /* 19 -homAdaptBend (value) */
  FLAG_HOM_BACKTRACE_STRATEGY,           /* 20 -homBacktraceStrategy (value) */
  FLAG_HOM_H_EPS,                        /* 21 -homHEps (value) */
  FLAG_HOM_MAX_LAMBDA_STEPS,             /* 22 -homMaxLambdaSteps (value) */
  FLAG_HOM_MAX_NEWTON_STEPS,             /* 23 -homMaxNewtonSteps (value) */
  FLAG_HOM_MAX_TRIES,                    /* 24 -homMaxTries (value) */
  FLAG_HOM_NEG_START_DIR,                /* 25 -homNegStartDir (switch) */
  FLAG_HOMOTOPY_ON_FIRST_TRY,            /* 26 -homotopyOnFirstTry (switch) */
  FLAG_NO_HOMOTOPY_ON_FIRST_TRY,         /* 27 -noHomotopyOnFirstTry (switch) */
  FLAG_HOM_TAU_DEC_FAC,                  /* 28 -homTauDecFac (value) */
  FLAG_HOM_TAU_DEC_FAC_PREDICTOR,        /* 29 -homTauDecFacPredictor (value) */
  FLAG_HOM_TAU_INC_FAC,                  /* 30 -homTauIncFac (value) */
  FLAG_HOM_TAU_INC_THRESHOLD,            /* 31 -homTauIncThreshold (value) */
  FLAG_HOM_TAU_MAX,                      /* 32 -homTauMax (value) */
  FLAG_HOM_TAU_MIN,                      /* 33 -homTauMin (value) */
  FLAG_HOM_TAU_START,                    /* 34 -homTauStart (value) */
  FLAG_IDA_MAX_ERROR_TEST_FAILS,         /* 35 -idaMaxErrorTestFails (value) */
  FLAG_IDA_MAX_NON_LIN_ITERS,            /* 36 -idaMaxNonLinIters (value) */
  FLAG_IDA_MAX_CONV_FAILS,               /* 37 -idaMaxConvFails (value) */
  FLAG_IDA_NON_LIN_CONV_COEF,            /* 38 -idaNonLinConvCoef (value) */
  FLAG_IDA_LS,                           /* 39 -idaLS (value) */
  FLAG_IDA_SCALING,                      /* 40 -idaScaling (switch) */
  FLAG_IDA_SENSITIVITY,                  /* 41 -idaSensitivity (switch) */
  FLAG_IGNORE_HIDE_RESULT,               /* 42 -ignoreHideResult (switch) */
  FLAG_IIF,                              /* 43 -iif (value) */
  FLAG_IIM,                              /* 44 -iim (value) */
  FLAG_IIT,                              /* 45 -iit (value) */
  FLAG_ILS,                              /* 46 -ils (value) */
  FLAG_IMP_RK_ORDER,                     /* 47 -impRKOrder (value) */
  FLAG_IMP_RK_LS,                        /* 48 -impRKLS (value) */
  FLAG_INITIAL_STEP_SIZE,                /* 49 -initialStepSize (value) */
  FLAG_CSV_INPUT,                        /* 50 -csvInput (value) */
  FLAG_EX_INPUT_FILE,                    /* 51 -exInputFile (value) */
  FLAG_STATE_FILE,                       /* 52 -stateFile (value) */
  FLAG_INPUT_PATH,                       /* 53 -inputPath (value) */
  FLAG_IPOPT_HESSE,                      /* 54 -ipopt_hesse (value) */
  FLAG_IPOPT_INIT,                       /* 55 -ipopt_init (value) */
  FLAG_IPOPT_JAC,                        /* 56 -ipopt_jac (value) */
  FLAG_IPOPT_MAX_ITER,                   /* 57 -ipopt_max_iter (value) */
  FLAG_IPOPT_WARM_START,                 /* 58 -ipopt_warm_start (value) */
  FLAG_JACOBIAN,                         /* 59 -jacobian (value) */
  FLAG_JACOBIAN_THREADS,                 /* 60 -jacobianThreads (value) */
  FLAG_L,                                /* 61 -l (value) */
  FLAG_L_DATAREC,                        /* 62 -l_datarec (switch) */
  FLAG_LOG_FORMAT,                       /* 63 -logFormat (value) */
  FLAG_LS,                               /* 64 -ls (value) */
  FLAG_LS_IPOPT,                         /* 65 -ls_ipopt (value) */
  FLAG_LSS,                              /* 66 -lss (value) */
  FLAG_LSS_MAX_DENSITY,                  /* 67 -lssMaxDensity (value) */
  FLAG_LSS_MIN_SIZE,                     /* 68 -lssMinSize (value) */
  FLAG_LV,                               /* 69 -lv (value) */
  FLAG_LV_TIME,                          /* 70 -lv_time (value) */
  FLAG_MBI,                              /* 71 -mbi (value) */
  FLAG_MEI,                              /* 72 -mei (value) */
  FLAG_MAX_INTEGRATION_ORDER,            /* 73 -maxIntegrationOrder (value) */
  FLAG_MAX_STEP_SIZE,                    /* 74 -maxStepSize (value) */
  FLAG_MEASURE_TIME_PLOT_FORMAT,         /* 75 -measureTimePlotFormat (value) */
  FLAG_NEWTON_F_TOL,                     /* 76 -newtonFTol (value) */
  FLAG_NEWTON_MAX_STEP_FACTOR,           /* 77 -newtonMaxStepFactor (value) */
  FLAG_NEWTON_X_TOL,                     /* 78 -newtonXTol (value) */
  FLAG_NEWTON,                           /* 79 -newton (value) */
  FLAG_NLS,                              /* 80 -nls (value) */
  FLAG_NLS_INFO,                         /* 81 -nlsInfo (switch) */
  FLAG_NLS_LS,                           /* 82 -nlsLS (value) */
  FLAG_NLSS_MAX_DENSITY,                 /* 83 -nlssMaxDensity (value) */
  FLAG_NLSS_MIN_SIZE,                    /* 84 -nlssMinSize (value) */
  FLAG_NOEMIT,                           /* 85 -noemit (switch) */
  FLAG_NO_EQUIDISTANT_TIME_GRID,         /* 86 -noEquidistantTimeGrid (switch) */
  FLAG_NO_EQUIDISTANT_OUTPUT_FREQUENCY,  /* 87 -noEquidistantOutputFrequency (value) */
  FLAG_NO_EQUIDISTANT_OUTPUT_TIME,       /* 88 -noEquidistantOutputTime (value) */
  FLAG_NO_EVENT_EMIT,                    /* 89 -noEventEmit (switch) */
  FLAG_NO_RESTART,                       /* 90 -noRestart (switch) */
  FLAG_NO_ROOT_FINDING,                  /* 91 -noRootFinding (switch) */
  FLAG_NO_SCALING,                       /* 92 -noScaling (switch) */
  FLAG_NO_SUPPRESS_ALG,                  /* 93 -noSuppressAlg (switch) */
  FLAG_OPT_DEBUG_JAC,                    /* 94 -optDebugJac (value) */
  FLAG_OPTIMIZER_NP,                     /* 95 -optimizerNP (value) */
  FLAG_OPTIMIZER_TIME_GRID,              /* 96 -optimizerTimeGrid (value) */
  FLAG_OUTPUT,                           /* 97 -output (value) */
  FLAG_OUTPUT_PATH,                      /* 98 -outputPath (value) */
  FLAG_OVERRIDE,                         /* 99 -override (value) */
  FLAG_OVERRIDE_FILE,                    /* 100 -overrideFile (value) */
  FLAG_PORT,                             /* 101 -port (value) */
  FLAG_R,                                /* 102 -r (value) */
  FLAG_RECONCILE,                        /* 103 -reconcile (switch) */
  FLAG_RT,                               /* 104 -rt (value) */
  FLAG_S,                                /* 105 -s (value) */
  FLAG_SINGLE,                           /* 106 -single (switch) */
  FLAG_STEPS,                            /* 107 -steps (switch) */
  FLAG_STEADY_STATE,                     /* 108 -steadyState (switch) */
  FLAG_STEADY_STATE_TOL,                 /* 109 -steadyStateTol (value) */
  FLAG_SX,                               /* 110 -sx (value) */
  FLAG_KEEP_HESSIAN,                     /* 111 -keepHessian (value) */
  FLAG_W,                                /* 112 -w (switch) */
  FLAG_MAX                               /* 113: number of entries, index of the sentinel */
};

enum _FLAG_TYPE {
  FLAG_TYPE_UNKNOWN = 0,
  FLAG_TYPE_FLAG,   /* a switch, no value */
  FLAG_TYPE_OPTION, /* takes a value */
  FLAG_TYPE_MAX
};

extern const char* FLAG_NAME[FLAG_MAX + 1];
extern const char* FLAG_DESC[FLAG_MAX + 1];
extern const char* FLAG_DETAILED_DESC[FLAG_MAX + 1];
extern const int FLAG_TYPE[FLAG_MAX];

/* 1 when the flag was given, else 0. */
extern int32_t vnk_flag[FLAG_MAX];
/* Value text of a given value flag (points into the argument), else NULL. */
extern const char* vnk_flagValue[FLAG_MAX];

/* Flag numbers of the flags-file keys: none, "s", "nls". */
#define FMU_FLAG_MAP_SIZE 3
extern const int FMU_FLAG_MAP[FMU_FLAG_MAP_SIZE];

/* 1 when an argument is "-?" (the first included) or "-help", else 0. */
int helpFlagSet(int argc, char** argv);
/* Parses argv[1..] into vnk_flag / vnk_flagValue; 0 on success, 1 after a
 * warning on "stdout" (flag given twice, unknown argument). */
int checkCommandLineArguments(int argc, char** argv);

/* ---- option values ----------------------------------------------------- */

/* Read, never written, by the units' calls, so instances on many threads
 * share them safely; whoever changes one (an embedding program, a test) does
 * so while no instance runs. */

extern int32_t maxEventIterations;                     /* 20 */
extern double linearSparseSolverMaxDensity;            /* 0.2 */
extern int32_t linearSparseSolverMinSize;              /* 201 */
extern double nonlinearSparseSolverMaxDensity;         /* 0.2 */
extern int32_t nonlinearSparseSolverMinSize;           /* 10001 */
extern double maxStepFactor;                           /* 1e12 */
extern double newtonXTol;                              /* 1e-12 */
extern double newtonFTol;                              /* 1e-12 */
extern double steadyStateTol;                          /* 1e-3 */
extern double numericalDifferentiationDeltaXlinearize; /* 1e-8 */
extern double numericalDifferentiationDeltaXsolver;    /* 1e-8 */
extern double homAdaptBend;                            /* 0.5 */
extern double homHEps;                                 /* 1e-5 */
extern int32_t homMaxNewtonSteps;                      /* 20 */
extern int32_t homMaxTries;                            /* 10 */
extern double homTauDecreasingFactor;                  /* 10.0 */
extern double homTauDecreasingFactorPredictor;         /* 2.0 */
extern double homTauIncreasingFactor;                  /* 2.0 */
extern double homTauIncreasingThreshold;               /* 10.0 */
extern double homTauMax;                               /* 10.0 */
extern double homTauMin;                               /* 1e-4 */
extern double homTauStart;                             /* 0.2 */
extern int32_t homBacktraceStrategy;                   /* 1 (HOM_BACK_STRAT_FIX) */
extern int32_t homMaxLambdaSteps;                      /* 0: size dependent */
extern int32_t init_lambda_steps;                      /* 3 */
extern double tolZC; /* 0; set by setZCtol only while no thread data is current (instances keep their own) */
extern int32_t measure_time_flag;     /* 0 */
extern int32_t compiledInDAEMode;     /* 0 */
extern int32_t compiledWithSymSolver; /* 0 */

/* Texts of the evaluation contexts (EVAL_CONTEXT 0..5). */
#define CONTEXT_MAX 6
extern const char* context_string[CONTEXT_MAX];

/* ---- method selectors and their name tables ----------------------------- */

enum SOLVER_METHOD {
  S_UNKNOWN = 0,
  S_EULER,
  S_HEUN,
  S_RUNGEKUTTA,
  S_IMPEULER,
  S_TRAPEZOID,
  S_IMPRUNGEKUTTA,
  S_IRKSCO,
  S_DASSL,
  S_IDA,
  S_CVODE,
  S_ERKSSC,
  S_SYM_SOLVER,
  S_SYM_SOLVER_SSC,
  S_QSS,
  S_OPTIMIZATION,
  S_MAX
};
extern const char* SOLVER_METHOD_NAME[S_MAX];
extern const char* SOLVER_METHOD_DESC[S_MAX];

enum INIT_INIT_METHOD { IIM_UNKNOWN = 0, IIM_NONE, IIM_SYMBOLIC, IIM_MAX };
extern const char* INIT_METHOD_NAME[IIM_MAX + 1]; /* NULL-terminated */
extern const char* INIT_METHOD_DESC[IIM_MAX + 1];

enum LINEAR_SOLVER { LS_NONE = 0, LS_LAPACK, LS_LIS, LS_KLU, LS_UMFPACK, LS_TOTALPIVOT, LS_DEFAULT, LS_MAX };
extern const char* LS_NAME[LS_MAX + 1];
extern const char* LS_DESC[LS_MAX + 1];

enum LINEAR_SPARSE_SOLVER { LSS_NONE = 0, LSS_DEFAULT, LSS_LIS, LSS_KLU, LSS_UMFPACK, LSS_MAX };
extern const char* LSS_NAME[LSS_MAX + 1];
extern const char* LSS_DESC[LSS_MAX + 1];

enum NONLINEAR_SOLVER { NLS_NONE = 0, NLS_HYBRID, NLS_KINSOL, NLS_NEWTON, NLS_MIXED, NLS_HOMOTOPY, NLS_MAX };
extern const char* NLS_NAME[NLS_MAX];
extern const char* NLS_DESC[NLS_MAX];

enum NEWTON_STRATEGY {
  NEWTON_NONE = 0,
  NEWTON_DAMPED,
  NEWTON_DAMPED2,
  NEWTON_DAMPED_LS,
  NEWTON_DAMPED_BT,
  NEWTON_PURE,
  NEWTON_MAX
};
extern const char* NEWTONSTRATEGY_NAME[NEWTON_MAX];
extern const char* NEWTONSTRATEGY_DESC[NEWTON_MAX];

enum JACOBIAN_METHOD_KIND { JAC_UNKNOWN = 0, COLOREDNUMJAC, INTERNALNUMJAC, COLOREDSYMJAC, NUMJAC, SYMJAC, JAC_MAX };
extern const char* JACOBIAN_METHOD[JAC_MAX];
extern const char* JACOBIAN_METHOD_DESC[JAC_MAX];

enum IDA_LS { IDA_LS_UNKNOWN = 0, IDA_LS_DENSE, IDA_LS_KLU, IDA_LS_SPGMR, IDA_LS_SPBCG, IDA_LS_SPTFQMR, IDA_LS_MAX };
extern const char* IDA_LS_METHOD[IDA_LS_MAX];
extern const char* IDA_LS_METHOD_DESC[IDA_LS_MAX];

enum NLS_LS { NLS_LS_UNKNOWN = 0, NLS_LS_DEFAULT, NLS_LS_TOTALPIVOT, NLS_LS_LAPACK, NLS_LS_KLU, NLS_LS_MAX };
extern const char* NLS_LS_METHOD[NLS_LS_MAX + 1];
extern const char* NLS_LS_METHOD_DESC[NLS_LS_MAX + 1];

enum IMPRK_LS { IMPRK_LS_UNKNOWN = 0, IMPRK_LS_ITERATIVE, IMPRK_LS_DENSE, IMPRK_LS_MAX };
extern const char* IMPRK_LS_METHOD[IMPRK_LS_MAX + 1];
extern const char* IMPRK_LS_METHOD_DESC[IMPRK_LS_MAX + 1];

enum HOM_BACK_STRAT { HOM_BACK_STRAT_UNKNOWN = 0, HOM_BACK_STRAT_FIX, HOM_BACK_STRAT_ORTHOGONAL, HOM_BACK_STRAT_MAX };
extern const char* HOM_BACK_STRAT_NAME[HOM_BACK_STRAT_MAX + 1];
extern const char* HOM_BACK_STRAT_DESC[HOM_BACK_STRAT_MAX + 1];

#ifdef __cplusplus
}
#endif

#endif
