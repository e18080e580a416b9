/* Runtime flag tables, the command-line parser that fills them, option
 * values with their defaults, and the method name tables. */
#include "simulation/options.h"

#include <string.h>

#include "util/vnk_error.h"

extern "C" {

// clang-format off
const char* FLAG_NAME[FLAG_MAX + 1] = {
    "FLAG_UNKNOWN",
    /* 1 */ "abortSlowSimulation",
    /* 2 */ "alarm",
    /* 3 */ "clock",
    /* 4 */ "cpu",
    /* 5 */ "csvOstep",
    /* 6 */ "cvodeNonlinearSolverIteration",
    /* 7 */ "cvodeLinearMultistepMethod",
    /* 8 */ "cx",
    /* 9 */ "daeMode",
    /* 10 */ "deltaXLinearize",
    /* 11 */ "deltaXSolver",
    /* 12 */ "embeddedServer",
    /* 13 */ "embeddedServerPort",
    /* 14 */ "mat_sync",
    /* 15 */ "emit_protected",
    /* 16 */ "eps",
    /* 17 */ "f",
    /* 18 */ "help",
    /* 19 */ "homAdaptBend",
    /* 20 */ "homBacktraceStrategy",
    /* 21 */ "homHEps",
    /* 22 */ "homMaxLambdaSteps",
    /* 23 */ "homMaxNewtonSteps",
    /* 24 */ "homMaxTries",
    /* 25 */ "homNegStartDir",
    /* 26 */ "homotopyOnFirstTry",
    /* 27 */ "noHomotopyOnFirstTry",
    /* 28 */ "homTauDecFac",
    /* 29 */ "homTauDecFacPredictor",
    /* 30 */ "homTauIncFac",
    /* 31 */ "homTauIncThreshold",
    /* 32 */ "homTauMax",
    /* 33 */ "homTauMin",
    /* 34 */ "homTauStart",
    /* 35 */ "idaMaxErrorTestFails",
    /* 36 */ "idaMaxNonLinIters",
    /* 37 */ "idaMaxConvFails",
    /* 38 */ "idaNonLinConvCoef",
    /* 39 */ "idaLS",
    /* 40 */ "idaScaling",
    /* 41 */ "idaSensitivity",
    /* 42 */ "ignoreHideResult",
    /* 43 */ "iif",
    /* 44 */ "iim",
    /* 45 */ "iit",
    /* 46 */ "ils",
    /* 47 */ "impRKOrder",
    /* 48 */ "impRKLS",
    /* 49 */ "initialStepSize",
    /* 50 */ "csvInput",
    /* 51 */ "exInputFile",
    /* 52 */ "stateFile",
    /* 53 */ "inputPath",
    /* 54 */ "ipopt_hesse",
    /* 55 */ "ipopt_init",
    /* 56 */ "ipopt_jac",
    /* 57 */ "ipopt_max_iter",
    /* 58 */ "ipopt_warm_start",
    /* 59 */ "jacobian",
    /* 60 */ "jacobianThreads",
    /* 61 */ "l",
    /* 62 */ "l_datarec",
    /* 63 */ "logFormat",
    /* 64 */ "ls",
    /* 65 */ "ls_ipopt",
    /* 66 */ "lss",
    /* 67 */ "lssMaxDensity",
    /* 68 */ "lssMinSize",
    /* 69 */ "lv",
    /* 70 */ "lv_time",
    /* 71 */ "mbi",
    /* 72 */ "mei",
    /* 73 */ "maxIntegrationOrder",
    /* 74 */ "maxStepSize",
    /* 75 */ "measureTimePlotFormat",
    /* 76 */ "newtonFTol",
    /* 77 */ "newtonMaxStepFactor",
    /* 78 */ "newtonXTol",
    /* 79 */ "newton",
    /* 80 */ "nls",
    /* 81 */ "nlsInfo",
    /* 82 */ "nlsLS",
    /* 83 */ "nlssMaxDensity",
    /* 84 */ "nlssMinSize",
    /* 85 */ "noemit",
    /* 86 */ "noEquidistantTimeGrid",
    /* 87 */ "noEquidistantOutputFrequency",
    /* 88 */ "noEquidistantOutputTime",
    /* 89 */ "noEventEmit",
    /* 90 */ "noRestart",
    /* 91 */ "noRootFinding",
    /* 92 */ "noScaling",
    /* 93 */ "noSuppressAlg",
    /* 94 */ "optDebugJac",
    /* 95 */ "optimizerNP",
    /* 96 */ "optimizerTimeGrid",
    /* 97 */ "output",
    /* 98 */ "outputPath",
    /* 99 */ "override",
    /* 100 */ "overrideFile",
    /* 101 */ "port",
    /* 102 */ "r",
    /* 103 */ "reconcile",
    /* 104 */ "rt",
    /* 105 */ "s",
    /* 106 */ "single",
    /* 107 */ "steps",
    /* 108 */ "steadyState",
    /* 109 */ "steadyStateTol",
    /* 110 */ "sx",
    /* 111 */ "keepHessian",
    /* 112 */ "w",
    "FLAG_MAX"};

// Short help text, one entry per flag. Nothing ties an entry to its flag except its position, so a
// new flag needs a line at the same index in FLAG_NAME, here, in FLAG_DETAILED_DESC and in
// FLAG_TYPE. The defaults quoted in brackets are plain text: whoever changes a default among the
// option values below must edit the text as well. The closing "FLAG_MAX" is not a flag but the end
// mark that checkCommandLineArguments looks for at index FLAG_MAX.
const char* FLAG_DESC[FLAG_MAX + 1] = {
    "unknown",
    /* abortSlowSimulation */ "stop the run when the integrator keeps taking tiny steps",
    /* alarm */ "stop the run after this many seconds of wall time (0: never)",
    /* clock */ "clock used for time measurements",
    /* cpu */ "write the used processor time to the result file",
    /* csvOstep */ "file for debug values of the optimizer steps",
    /* cvodeNonlinearSolverIteration */ "nonlinear iteration of the CVODE integrator",
    /* cvodeLinearMultistepMethod */ "multistep family of the CVODE integrator",
    /* cx */ "file with correction values for data reconciliation",
    /* daeMode */ "kept for compatibility; the DAE form is fixed when the model is generated",
    /* deltaXLinearize */ "perturbation for numerical derivatives of the linearization",
    /* deltaXSolver */ "perturbation for numerical derivatives of the integrator",
    /* embeddedServer */ "kind of embedded server to start",
    /* embeddedServerPort */ "port of the embedded server",
    /* mat_sync */ "keep the result-file header in step with the written rows",
    /* emit_protected */ "also write protected variables to the result file",
    /* eps */ "number of iterations of the data reconciliation",
    /* f */ "alternative set-up file of the model",
    /* help */ "detailed help on the named flag",
    /* homAdaptBend */ "[double (default 0.5)] largest path bend accepted for a homotopy step",
    /* homBacktraceStrategy */ "way back to the homotopy path in the corrector (fix or orthogonal)",
    /* homHEps */ "[double (default 1e-5)] residual tolerance of the homotopy function",
    /* homMaxLambdaSteps */ "[int (default size dependent)] largest number of lambda steps along the homotopy path",
    /* homMaxNewtonSteps */ "[int (default 20)] largest number of Newton steps in one homotopy corrector",
    /* homMaxTries */ "[int (default 10)] largest number of attempts of one homotopy step",
    /* homNegStartDir */ "start to run along the homotopy path in the negative direction",
    /* homotopyOnFirstTry */ "directly use the homotopy method to solve the initialization problem",
    /* noHomotopyOnFirstTry */ "disable the use of the homotopy method to solve the initialization problem",
    /* homTauDecFac */ "[double (default 10.0)] factor that shrinks the homotopy step in the corrector",
    /* homTauDecFacPredictor */ "[double (default 2.0)] factor that shrinks the homotopy step in the predictor",
    /* homTauIncFac */ "[double (default 2.0)] factor that enlarges the homotopy step",
    /* homTauIncThreshold */ "[double (default 10.0)] bend ratio above which the homotopy step is enlarged",
    /* homTauMax */ "[double (default 10.0)] largest homotopy step",
    /* homTauMin */ "[double (default 1e-4)] smallest homotopy step",
    /* homTauStart */ "[double (default 0.2)] first homotopy step",
    /* idaMaxErrorTestFails */ "largest number of error-test failures of one IDA step",
    /* idaMaxNonLinIters */ "largest number of nonlinear iterations of one IDA step",
    /* idaMaxConvFails */ "largest number of convergence failures of one IDA step",
    /* idaNonLinConvCoef */ "safety factor of the IDA convergence test",
    /* idaLS */ "linear solver of the IDA integrator",
    /* idaScaling */ "scale the IDA problem",
    /* idaSensitivity */ "flag to add sensitivity information to the result files",
    /* ignoreHideResult */ "write variables marked as hidden to the result file too",
    /* iif */ "file with initial values",
    /* iim */ "initialization method",
    /* iit */ "[double] time at which the initial values are taken",
    /* ils */ "[int (default 3)] number of equidistant homotopy steps of the initialization",
    /* impRKOrder */ "order of the implicit Runge-Kutta integrator",
    /* impRKLS */ "linear solver of the implicit Runge-Kutta integrator",
    /* initialStepSize */ "first step of the integrator",
    /* csvInput */ "CSV file with input values",
    /* exInputFile */ "file with input values",
    /* stateFile */ "file with start values of the states for optimization",
    /* inputPath */ "value specifies a path for reading the input files i.e., model_init.xml and model_info.json",
    /* ipopt_hesse */ "Hessian used by the optimizer",
    /* ipopt_init */ "initial guess of the optimizer",
    /* ipopt_jac */ "Jacobian used by the optimizer",
    /* ipopt_max_iter */ "largest number of optimizer iterations",
    /* ipopt_warm_start */ "warm-start level of the optimizer",
    /* jacobian */ "kind of Jacobian used by the integrator",
    /* jacobianThreads */ "number of threads for Jacobian evaluation",
    /* l */ "time at which the model is linearized",
    /* l_datarec */ "write the data-recovery matrices with the linearization",
    /* logFormat */ "format of the log output",
    /* ls */ "linear solver",
    /* ls_ipopt */ "linear solver of the optimizer",
    /* lss */ "sparse linear solver",
    /* lssMaxDensity */ "[double (default 0.2)] highest density for which the sparse linear solver is used",
    /* lssMinSize */ "[int (default 201)] smallest system size for which the sparse linear solver is used",
    /* lv */ "[string list] log streams to switch on",
    /* lv_time */ "[double list] time interval in which logging is on",
    /* mbi */ "[int (default 0)] largest number of bisection steps of the event search",
    /* mei */ "[int (default 20)] value specifies the maximum number of event iterations",
    /* maxIntegrationOrder */ "highest order of the integrator",
    /* maxStepSize */ "largest step of the integrator",
    /* measureTimePlotFormat */ "output format of the time measurements",
    /* newtonFTol */ "[double (default 1e-12)] residual tolerance of the Newton solver",
    /* newtonMaxStepFactor */ "[double (default 1e12)] largest Newton step factor",
    /* newtonXTol */ "[double (default 1e-12)] step tolerance of the Newton solver",
    /* newton */ "damping strategy of the Newton solver",
    /* nls */ "value specifies the nonlinear solver",
    /* nlsInfo */ "write details of the nonlinear solves to CSV files",
    /* nlsLS */ "linear solver inside the nonlinear solver",
    /* nlssMaxDensity */ "[double (default 0.2)] highest density for which a sparse nonlinear solver is used",
    /* nlssMinSize */ "[int (default 10001)] smallest system size for which a sparse nonlinear solver is used",
    /* noemit */ "write no result file",
    /* noEquidistantTimeGrid */ "write the integrator's own steps instead of an equidistant grid",
    /* noEquidistantOutputFrequency */ "write every n-th integrator step",
    /* noEquidistantOutputTime */ "least time between written integrator steps",
    /* noEventEmit */ "write no rows at events",
    /* noRestart */ "do not restart the integrator after an event",
    /* noRootFinding */ "switch off the integrator's root finding",
    /* noScaling */ "switch off scaling in the nonlinear solver",
    /* noSuppressAlg */ "keep algebraic variables in the integrator's error test",
    /* optDebugJac */ "optimizer iteration whose Jacobian is written for debugging",
    /* optimizerNP */ "number of collocation points per interval",
    /* optimizerTimeGrid */ "file with the optimizer's time grid",
    /* output */ "variables printed to standard output at the end of the run",
    /* outputPath */ "value specifies a path for writing the output files i.e., model_res.mat, model_prof.intdata, model_prof.realdata etc.",
    /* override */ "overrides of variables or settings",
    /* overrideFile */ "file with overrides of variables or settings",
    /* port */ "port for status messages",
    /* r */ "name of the result file",
    /* reconcile */ "run the data reconciliation",
    /* rt */ "real-time scaling factor (0: not synchronised)",
    /* s */ "value specifies the integration method",
    /* single */ "write results in single precision",
    /* steps */ "write the number of integrator steps to the result file",
    /* steadyState */ "stop the run when a steady state is reached",
    /* steadyStateTol */ "[double (default 1e-3)] relative tolerance of the steady-state test",
    /* sx */ "file with the covariance matrix for data reconciliation",
    /* keepHessian */ "number of steps for which the Hessian is kept",
    /* w */ "shows all warnings even if a related log-stream is inactive",
    "FLAG_MAX"};

// Long help text under the same index as FLAG_NAME. Each real entry is several adjacent string
// literals that the language joins into one, with "\n" between the description and the usage line;
// a comma between those pieces would make an extra entry and shift all that follow. The usage line
// must agree with FLAG_TYPE: "Switch" goes with FLAG_TYPE_FLAG, "Takes a value" with
// FLAG_TYPE_OPTION.
const char* FLAG_DETAILED_DESC[FLAG_MAX + 1] = {
    "unknown",
    /* abortSlowSimulation */ "  Stop the run when the integrator keeps taking tiny steps." "\n" "  Switch, takes no value.",
    /* alarm */ "  Stop the run after this many seconds of wall time (0: never)." "\n" "  Takes a value: -alarm=value or -alarm value.",
    /* clock */ "  Clock used for time measurements." "\n" "  Takes a value: -clock=value or -clock value.",
    /* cpu */ "  Write the used processor time to the result file." "\n" "  Switch, takes no value.",
    /* csvOstep */ "  File for debug values of the optimizer steps." "\n" "  Takes a value: -csvOstep=value or -csvOstep value.",
    /* cvodeNonlinearSolverIteration */ "  Nonlinear iteration of the CVODE integrator." "\n" "  Takes a value: -cvodeNonlinearSolverIteration=value or -cvodeNonlinearSolverIteration value.",
    /* cvodeLinearMultistepMethod */ "  Multistep family of the CVODE integrator." "\n" "  Takes a value: -cvodeLinearMultistepMethod=value or -cvodeLinearMultistepMethod value.",
    /* cx */ "  File with correction values for data reconciliation." "\n" "  Takes a value: -cx=value or -cx value.",
    /* daeMode */ "  Kept for compatibility; the DAE form is fixed when the model is generated." "\n" "  Switch, takes no value.",
    /* deltaXLinearize */ "  Perturbation for numerical derivatives of the linearization." "\n" "  Takes a value: -deltaXLinearize=value or -deltaXLinearize value.",
    /* deltaXSolver */ "  Perturbation for numerical derivatives of the integrator." "\n" "  Takes a value: -deltaXSolver=value or -deltaXSolver value.",
    /* embeddedServer */ "  Kind of embedded server to start." "\n" "  Takes a value: -embeddedServer=value or -embeddedServer value.",
    /* embeddedServerPort */ "  Port of the embedded server." "\n" "  Takes a value: -embeddedServerPort=value or -embeddedServerPort value.",
    /* mat_sync */ "  Keep the result-file header in step with the written rows." "\n" "  Takes a value: -mat_sync=value or -mat_sync value.",
    /* emit_protected */ "  Also write protected variables to the result file." "\n" "  Switch, takes no value.",
    /* eps */ "  Number of iterations of the data reconciliation." "\n" "  Takes a value: -eps=value or -eps value.",
    /* f */ "  Alternative set-up file of the model." "\n" "  Takes a value: -f=value or -f value.",
    /* help */ "  Detailed help on the named flag." "\n" "  Takes a value: -help=value or -help value.",
    /* homAdaptBend */ "  [double (default 0.5)] largest path bend accepted for a homotopy step." "\n" "  Takes a value: -homAdaptBend=value or -homAdaptBend value.",
    /* homBacktraceStrategy */ "  Way back to the homotopy path in the corrector (fix or orthogonal)." "\n" "  Takes a value: -homBacktraceStrategy=value or -homBacktraceStrategy value.",
    /* homHEps */ "  [double (default 1e-5)] residual tolerance of the homotopy function." "\n" "  Takes a value: -homHEps=value or -homHEps value.",
    /* homMaxLambdaSteps */ "  [int (default size dependent)] largest number of lambda steps along the homotopy path." "\n" "  Takes a value: -homMaxLambdaSteps=value or -homMaxLambdaSteps value.",
    /* homMaxNewtonSteps */ "  [int (default 20)] largest number of Newton steps in one homotopy corrector." "\n" "  Takes a value: -homMaxNewtonSteps=value or -homMaxNewtonSteps value.",
    /* homMaxTries */ "  [int (default 10)] largest number of attempts of one homotopy step." "\n" "  Takes a value: -homMaxTries=value or -homMaxTries value.",
    /* homNegStartDir */ "  Start to run along the homotopy path in the negative direction." "\n" "  Switch, takes no value.",
    /* homotopyOnFirstTry */ "  Directly use the homotopy method to solve the initialization problem." "\n" "  Switch, takes no value.",
    /* noHomotopyOnFirstTry */ "  Disable the use of the homotopy method to solve the initialization problem." "\n" "  Switch, takes no value.",
    /* homTauDecFac */ "  [double (default 10.0)] factor that shrinks the homotopy step in the corrector." "\n" "  Takes a value: -homTauDecFac=value or -homTauDecFac value.",
    /* homTauDecFacPredictor */ "  [double (default 2.0)] factor that shrinks the homotopy step in the predictor." "\n" "  Takes a value: -homTauDecFacPredictor=value or -homTauDecFacPredictor value.",
    /* homTauIncFac */ "  [double (default 2.0)] factor that enlarges the homotopy step." "\n" "  Takes a value: -homTauIncFac=value or -homTauIncFac value.",
    /* homTauIncThreshold */ "  [double (default 10.0)] bend ratio above which the homotopy step is enlarged." "\n" "  Takes a value: -homTauIncThreshold=value or -homTauIncThreshold value.",
    /* homTauMax */ "  [double (default 10.0)] largest homotopy step." "\n" "  Takes a value: -homTauMax=value or -homTauMax value.",
    /* homTauMin */ "  [double (default 1e-4)] smallest homotopy step." "\n" "  Takes a value: -homTauMin=value or -homTauMin value.",
    /* homTauStart */ "  [double (default 0.2)] first homotopy step." "\n" "  Takes a value: -homTauStart=value or -homTauStart value.",
    /* idaMaxErrorTestFails */ "  Largest number of error-test failures of one IDA step." "\n" "  Takes a value: -idaMaxErrorTestFails=value or -idaMaxErrorTestFails value.",
    /* idaMaxNonLinIters */ "  Largest number of nonlinear iterations of one IDA step." "\n" "  Takes a value: -idaMaxNonLinIters=value or -idaMaxNonLinIters value.",
    /* idaMaxConvFails */ "  Largest number of convergence failures of one IDA step." "\n" "  Takes a value: -idaMaxConvFails=value or -idaMaxConvFails value.",
    /* idaNonLinConvCoef */ "  Safety factor of the IDA convergence test." "\n" "  Takes a value: -idaNonLinConvCoef=value or -idaNonLinConvCoef value.",
    /* idaLS */ "  Linear solver of the IDA integrator." "\n" "  Takes a value: -idaLS=value or -idaLS value.",
    /* idaScaling */ "  Scale the IDA problem." "\n" "  Switch, takes no value.",
    /* idaSensitivity */ "  Flag to add sensitivity information to the result files." "\n" "  Switch, takes no value.",
    /* ignoreHideResult */ "  Write variables marked as hidden to the result file too." "\n" "  Switch, takes no value.",
    /* iif */ "  File with initial values." "\n" "  Takes a value: -iif=value or -iif value.",
    /* iim */ "  Initialization method." "\n" "  Takes a value: -iim=value or -iim value.",
    /* iit */ "  [double] time at which the initial values are taken." "\n" "  Takes a value: -iit=value or -iit value.",
    /* ils */ "  [int (default 3)] number of equidistant homotopy steps of the initialization." "\n" "  Takes a value: -ils=value or -ils value.",
    /* impRKOrder */ "  Order of the implicit Runge-Kutta integrator." "\n" "  Takes a value: -impRKOrder=value or -impRKOrder value.",
    /* impRKLS */ "  Linear solver of the implicit Runge-Kutta integrator." "\n" "  Takes a value: -impRKLS=value or -impRKLS value.",
    /* initialStepSize */ "  First step of the integrator." "\n" "  Takes a value: -initialStepSize=value or -initialStepSize value.",
    /* csvInput */ "  CSV file with input values." "\n" "  Takes a value: -csvInput=value or -csvInput value.",
    /* exInputFile */ "  File with input values." "\n" "  Takes a value: -exInputFile=value or -exInputFile value.",
    /* stateFile */ "  File with start values of the states for optimization." "\n" "  Takes a value: -stateFile=value or -stateFile value.",
    /* inputPath */ "  Value specifies a path for reading the input files i.e., model_init.xml and model_info.json." "\n" "  Takes a value: -inputPath=value or -inputPath value.",
    /* ipopt_hesse */ "  Hessian used by the optimizer." "\n" "  Takes a value: -ipopt_hesse=value or -ipopt_hesse value.",
    /* ipopt_init */ "  Initial guess of the optimizer." "\n" "  Takes a value: -ipopt_init=value or -ipopt_init value.",
    /* ipopt_jac */ "  Jacobian used by the optimizer." "\n" "  Takes a value: -ipopt_jac=value or -ipopt_jac value.",
    /* ipopt_max_iter */ "  Largest number of optimizer iterations." "\n" "  Takes a value: -ipopt_max_iter=value or -ipopt_max_iter value.",
    /* ipopt_warm_start */ "  Warm-start level of the optimizer." "\n" "  Takes a value: -ipopt_warm_start=value or -ipopt_warm_start value.",
    /* jacobian */ "  Kind of Jacobian used by the integrator." "\n" "  Takes a value: -jacobian=value or -jacobian value.",
    /* jacobianThreads */ "  Number of threads for Jacobian evaluation." "\n" "  Takes a value: -jacobianThreads=value or -jacobianThreads value.",
    /* l */ "  Time at which the model is linearized." "\n" "  Takes a value: -l=value or -l value.",
    /* l_datarec */ "  Write the data-recovery matrices with the linearization." "\n" "  Switch, takes no value.",
    /* logFormat */ "  Format of the log output." "\n" "  Takes a value: -logFormat=value or -logFormat value.",
    /* ls */ "  Linear solver." "\n" "  Takes a value: -ls=value or -ls value.",
    /* ls_ipopt */ "  Linear solver of the optimizer." "\n" "  Takes a value: -ls_ipopt=value or -ls_ipopt value.",
    /* lss */ "  Sparse linear solver." "\n" "  Takes a value: -lss=value or -lss value.",
    /* lssMaxDensity */ "  [double (default 0.2)] highest density for which the sparse linear solver is used." "\n" "  Takes a value: -lssMaxDensity=value or -lssMaxDensity value.",
    /* lssMinSize */ "  [int (default 201)] smallest system size for which the sparse linear solver is used." "\n" "  Takes a value: -lssMinSize=value or -lssMinSize value.",
    /* lv */ "  [string list] log streams to switch on." "\n" "  Takes a value: -lv=value or -lv value.",
    /* lv_time */ "  [double list] time interval in which logging is on." "\n" "  Takes a value: -lv_time=value or -lv_time value.",
    /* mbi */ "  [int (default 0)] largest number of bisection steps of the event search." "\n" "  Takes a value: -mbi=value or -mbi value.",
    /* mei */ "  [int (default 20)] value specifies the maximum number of event iterations." "\n" "  Takes a value: -mei=value or -mei value.",
    /* maxIntegrationOrder */ "  Highest order of the integrator." "\n" "  Takes a value: -maxIntegrationOrder=value or -maxIntegrationOrder value.",
    /* maxStepSize */ "  Largest step of the integrator." "\n" "  Takes a value: -maxStepSize=value or -maxStepSize value.",
    /* measureTimePlotFormat */ "  Output format of the time measurements." "\n" "  Takes a value: -measureTimePlotFormat=value or -measureTimePlotFormat value.",
    /* newtonFTol */ "  [double (default 1e-12)] residual tolerance of the Newton solver." "\n" "  Takes a value: -newtonFTol=value or -newtonFTol value.",
    /* newtonMaxStepFactor */ "  [double (default 1e12)] largest Newton step factor." "\n" "  Takes a value: -newtonMaxStepFactor=value or -newtonMaxStepFactor value.",
    /* newtonXTol */ "  [double (default 1e-12)] step tolerance of the Newton solver." "\n" "  Takes a value: -newtonXTol=value or -newtonXTol value.",
    /* newton */ "  Damping strategy of the Newton solver." "\n" "  Takes a value: -newton=value or -newton value.",
    /* nls */ "  Value specifies the nonlinear solver." "\n" "  Takes a value: -nls=value or -nls value.",
    /* nlsInfo */ "  Write details of the nonlinear solves to CSV files." "\n" "  Switch, takes no value.",
    /* nlsLS */ "  Linear solver inside the nonlinear solver." "\n" "  Takes a value: -nlsLS=value or -nlsLS value.",
    /* nlssMaxDensity */ "  [double (default 0.2)] highest density for which a sparse nonlinear solver is used." "\n" "  Takes a value: -nlssMaxDensity=value or -nlssMaxDensity value.",
    /* nlssMinSize */ "  [int (default 10001)] smallest system size for which a sparse nonlinear solver is used." "\n" "  Takes a value: -nlssMinSize=value or -nlssMinSize value.",
    /* noemit */ "  Write no result file." "\n" "  Switch, takes no value.",
    /* noEquidistantTimeGrid */ "  Write the integrator's own steps instead of an equidistant grid." "\n" "  Switch, takes no value.",
    /* noEquidistantOutputFrequency */ "  Write every n-th integrator step." "\n" "  Takes a value: -noEquidistantOutputFrequency=value or -noEquidistantOutputFrequency value.",
    /* noEquidistantOutputTime */ "  Least time between written integrator steps." "\n" "  Takes a value: -noEquidistantOutputTime=value or -noEquidistantOutputTime value.",
    /* noEventEmit */ "  Write no rows at events." "\n" "  Switch, takes no value.",
    /* noRestart */ "  Do not restart the integrator after an event." "\n" "  Switch, takes no value.",
    /* noRootFinding */ "  Switch off the integrator's root finding." "\n" "  Switch, takes no value.",
    /* noScaling */ "  Switch off scaling in the nonlinear solver." "\n" "  Switch, takes no value.",
    /* noSuppressAlg */ "  Keep algebraic variables in the integrator's error test." "\n" "  Switch, takes no value.",
    /* optDebugJac */ "  Optimizer iteration whose Jacobian is written for debugging." "\n" "  Takes a value: -optDebugJac=value or -optDebugJac value.",
    /* optimizerNP */ "  Number of collocation points per interval." "\n" "  Takes a value: -optimizerNP=value or -optimizerNP value.",
    /* optimizerTimeGrid */ "  File with the optimizer's time grid." "\n" "  Takes a value: -optimizerTimeGrid=value or -optimizerTimeGrid value.",
    /* output */ "  Variables printed to standard output at the end of the run." "\n" "  Takes a value: -output=value or -output value.",
    /* outputPath */ "  Value specifies a path for writing the output files i.e., model_res.mat, model_prof.intdata, model_prof.realdata etc.." "\n" "  Takes a value: -outputPath=value or -outputPath value.",
    /* override */ "  Overrides of variables or settings." "\n" "  Takes a value: -override=value or -override value.",
    /* overrideFile */ "  File with overrides of variables or settings." "\n" "  Takes a value: -overrideFile=value or -overrideFile value.",
    /* port */ "  Port for status messages." "\n" "  Takes a value: -port=value or -port value.",
    /* r */ "  Name of the result file." "\n" "  Takes a value: -r=value or -r value.",
    /* reconcile */ "  Run the data reconciliation." "\n" "  Switch, takes no value.",
    /* rt */ "  Real-time scaling factor (0: not synchronised)." "\n" "  Takes a value: -rt=value or -rt value.",
    /* s */ "  Value specifies the integration method." "\n" "  Takes a value: -s=value or -s value.",
    /* single */ "  Write results in single precision." "\n" "  Switch, takes no value.",
    /* steps */ "  Write the number of integrator steps to the result file." "\n" "  Switch, takes no value.",
    /* steadyState */ "  Stop the run when a steady state is reached." "\n" "  Switch, takes no value.",
    /* steadyStateTol */ "  [double (default 1e-3)] relative tolerance of the steady-state test." "\n" "  Takes a value: -steadyStateTol=value or -steadyStateTol value.",
    /* sx */ "  File with the covariance matrix for data reconciliation." "\n" "  Takes a value: -sx=value or -sx value.",
    /* keepHessian */ "  Number of steps for which the Hessian is kept." "\n" "  Takes a value: -keepHessian=value or -keepHessian value.",
    /* w */ "  Shows all warnings even if a related log-stream is inactive." "\n" "  Switch, takes no value.",
    "FLAG_MAX"};

// Decides how the parser reads each flag: a FLAG_TYPE_FLAG entry must stand alone, a
// FLAG_TYPE_OPTION entry needs a value. This table has no end mark, so the checks at the start of
// checkCommandLineArguments do not cover it and its order has to be kept by hand. In C++ a const
// array at this level is private to its source file unless an earlier declaration says extern, so
// using it elsewhere depends on such a declaration in an included header.
const int FLAG_TYPE[FLAG_MAX] = {
    FLAG_TYPE_UNKNOWN,
    /* abortSlowSimulation */ FLAG_TYPE_FLAG,
    /* alarm */ FLAG_TYPE_OPTION,
    /* clock */ FLAG_TYPE_OPTION,
    /* cpu */ FLAG_TYPE_FLAG,
    /* csvOstep */ FLAG_TYPE_OPTION,
    /* cvodeNonlinearSolverIteration */ FLAG_TYPE_OPTION,
    /* cvodeLinearMultistepMethod */ FLAG_TYPE_OPTION,
    /* cx */ FLAG_TYPE_OPTION,
    /* daeMode */ FLAG_TYPE_FLAG,
    /* deltaXLinearize */ FLAG_TYPE_OPTION,
    /* deltaXSolver */ FLAG_TYPE_OPTION,
    /* embeddedServer */ FLAG_TYPE_OPTION,
    /* embeddedServerPort */ FLAG_TYPE_OPTION,
    /* mat_sync */ FLAG_TYPE_OPTION,
    /* emit_protected */ FLAG_TYPE_FLAG,
    /* eps */ FLAG_TYPE_OPTION,
    /* f */ FLAG_TYPE_OPTION,
    /* help */ FLAG_TYPE_OPTION,
    /* homAdaptBend */ FLAG_TYPE_OPTION,
    /* homBacktraceStrategy */ FLAG_TYPE_OPTION,
    /* homHEps */ FLAG_TYPE_OPTION,
    /* homMaxLambdaSteps */ FLAG_TYPE_OPTION,
    /* homMaxNewtonSteps */ FLAG_TYPE_OPTION,
    /* homMaxTries */ FLAG_TYPE_OPTION,
    /* homNegStartDir */ FLAG_TYPE_FLAG,
    /* homotopyOnFirstTry */ FLAG_TYPE_FLAG,
    /* noHomotopyOnFirstTry */ FLAG_TYPE_FLAG,
    /* homTauDecFac */ FLAG_TYPE_OPTION,
    /* homTauDecFacPredictor */ FLAG_TYPE_OPTION,
    /* homTauIncFac */ FLAG_TYPE_OPTION,
    /* homTauIncThreshold */ FLAG_TYPE_OPTION,
    /* homTauMax */ FLAG_TYPE_OPTION,
    /* homTauMin */ FLAG_TYPE_OPTION,
    /* homTauStart */ FLAG_TYPE_OPTION,
    /* idaMaxErrorTestFails */ FLAG_TYPE_OPTION,
    /* idaMaxNonLinIters */ FLAG_TYPE_OPTION,
    /* idaMaxConvFails */ FLAG_TYPE_OPTION,
    /* idaNonLinConvCoef */ FLAG_TYPE_OPTION,
    /* idaLS */ FLAG_TYPE_OPTION,
    /* idaScaling */ FLAG_TYPE_FLAG,
    /* idaSensitivity */ FLAG_TYPE_FLAG,
    /* ignoreHideResult */ FLAG_TYPE_FLAG,
    /* iif */ FLAG_TYPE_OPTION,
    /* iim */ FLAG_TYPE_OPTION,
    /* iit */ FLAG_TYPE_OPTION,
    /* ils */ FLAG_TYPE_OPTION,
    /* impRKOrder */ FLAG_TYPE_OPTION,
    /* impRKLS */ FLAG_TYPE_OPTION,
    /* initialStepSize */ FLAG_TYPE_OPTION,
    /* csvInput */ FLAG_TYPE_OPTION,
    /* exInputFile */ FLAG_TYPE_OPTION,
    /* stateFile */ FLAG_TYPE_OPTION,
    /* inputPath */ FLAG_TYPE_OPTION,
    /* ipopt_hesse */ FLAG_TYPE_OPTION,
    /* ipopt_init */ FLAG_TYPE_OPTION,
    /* ipopt_jac */ FLAG_TYPE_OPTION,
    /* ipopt_max_iter */ FLAG_TYPE_OPTION,
    /* ipopt_warm_start */ FLAG_TYPE_OPTION,
    /* jacobian */ FLAG_TYPE_OPTION,
    /* jacobianThreads */ FLAG_TYPE_OPTION,
    /* l */ FLAG_TYPE_OPTION,
    /* l_datarec */ FLAG_TYPE_FLAG,
    /* logFormat */ FLAG_TYPE_OPTION,
    /* ls */ FLAG_TYPE_OPTION,
    /* ls_ipopt */ FLAG_TYPE_OPTION,
    /* lss */ FLAG_TYPE_OPTION,
    /* lssMaxDensity */ FLAG_TYPE_OPTION,
    /* lssMinSize */ FLAG_TYPE_OPTION,
    /* lv */ FLAG_TYPE_OPTION,
    /* lv_time */ FLAG_TYPE_OPTION,
    /* mbi */ FLAG_TYPE_OPTION,
    /* mei */ FLAG_TYPE_OPTION,
    /* maxIntegrationOrder */ FLAG_TYPE_OPTION,
    /* maxStepSize */ FLAG_TYPE_OPTION,
    /* measureTimePlotFormat */ FLAG_TYPE_OPTION,
    /* newtonFTol */ FLAG_TYPE_OPTION,
    /* newtonMaxStepFactor */ FLAG_TYPE_OPTION,
    /* newtonXTol */ FLAG_TYPE_OPTION,
    /* newton */ FLAG_TYPE_OPTION,
    /* nls */ FLAG_TYPE_OPTION,
    /* nlsInfo */ FLAG_TYPE_FLAG,
    /* nlsLS */ FLAG_TYPE_OPTION,
    /* nlssMaxDensity */ FLAG_TYPE_OPTION,
    /* nlssMinSize */ FLAG_TYPE_OPTION,
    /* noemit */ FLAG_TYPE_FLAG,
    /* noEquidistantTimeGrid */ FLAG_TYPE_FLAG,
    /* noEquidistantOutputFrequency */ FLAG_TYPE_OPTION,
    /* noEquidistantOutputTime */ FLAG_TYPE_OPTION,
    /* noEventEmit */ FLAG_TYPE_FLAG,
    /* noRestart */ FLAG_TYPE_FLAG,
    /* noRootFinding */ FLAG_TYPE_FLAG,
    /* noScaling */ FLAG_TYPE_FLAG,
    /* noSuppressAlg */ FLAG_TYPE_FLAG,
    /* optDebugJac */ FLAG_TYPE_OPTION,
    /* optimizerNP */ FLAG_TYPE_OPTION,
    /* optimizerTimeGrid */ FLAG_TYPE_OPTION,
    /* output */ FLAG_TYPE_OPTION,
    /* outputPath */ FLAG_TYPE_OPTION,
    /* override */ FLAG_TYPE_OPTION,
    /* overrideFile */ FLAG_TYPE_OPTION,
    /* port */ FLAG_TYPE_OPTION,
    /* r */ FLAG_TYPE_OPTION,
    /* reconcile */ FLAG_TYPE_FLAG,
    /* rt */ FLAG_TYPE_OPTION,
    /* s */ FLAG_TYPE_OPTION,
    /* single */ FLAG_TYPE_FLAG,
    /* steps */ FLAG_TYPE_FLAG,
    /* steadyState */ FLAG_TYPE_FLAG,
    /* steadyStateTol */ FLAG_TYPE_OPTION,
    /* sx */ FLAG_TYPE_OPTION,
    /* keepHessian */ FLAG_TYPE_OPTION,
    /* w */ FLAG_TYPE_FLAG,
};
// clang-format on

int32_t vnk_flag[FLAG_MAX];
// Text given with each option, under the same index as vnk_flag. The entry is NULL for a flag that
// was not given and also for a switch that was, so whether a flag is present has to be asked of
// vnk_flag. The pointers lead into the argument strings themselves; they are valid only as long as
// those strings live and stay unchanged.
const char* vnk_flagValue[FLAG_MAX];

// Translates a small separate numbering into flag indices: 0 gives FLAG_UNKNOWN, 1 the integration
// method flag and 2 the nonlinear solver flag. The position is the key, so a new entry belongs at
// the end, together with a larger FMU_FLAG_MAP_SIZE.
const int FMU_FLAG_MAP[FMU_FLAG_MAP_SIZE] = {FLAG_UNKNOWN, FLAG_S, FLAG_NLS};

// Looks for a request for general help without touching the flag tables, so it can run before the
// parser. That matters for a bare "-help" as last argument: "help" is an option that needs a
// value, and checkCommandLineArguments would refuse it. Returns 1 when a request is found,
// otherwise 0, also for an argument count of 0.
int helpFlagSet(int argc, char** argv) {
  // The scan begins at index 0, so the program name is tested like any other argument, and NULL
  // entries are passed over.
  for (int i = 0; i < argc; ++i) {
    // Only the first two characters count, so "-?" and "-?abc" both match. The second character is
    // read only after the first proved to be a dash, which keeps the access inside the string even
    // when it is empty or just "-".
    if (argv[i] != NULL && argv[i][0] == '-' && argv[i][1] == '?') {
      return 1;
    }
  }
  // A second pass over the same arguments, this time for the exact word. "-help=s" does not match
  // here and is left to the parser, which records "s" as the value of the help flag. "-help s"
  // does match, because its first word stands alone as an argument.
  for (int i = 0; i < argc; ++i) {
    if (argv[i] != NULL && strcmp(argv[i], "-help") == 0) {
      return 1;
    }
  }
  // Reached when neither spelling occurs.
  return 0;
}

// Fills vnk_flag and vnk_flagValue from the arguments. It first checks the three text tables, then
// clears both arrays, then matches the arguments from left to right. Returns 0 when every argument
// was understood and 1 at the first that was not, after a warning; flags recorded before that
// point stay set, so a result of 1 leaves a partial record. Values are stored as text only:
// whether a number or a method name makes sense is not examined here, and the option values
// further down are not changed.
int checkCommandLineArguments(int argc, char** argv) {
  // The text "FLAG_MAX" has to sit exactly at index FLAG_MAX. This compares the table's length
  // with the enumeration but not its order: two swapped entries would pass and give each flag the
  // other's name.
  if (strcmp(FLAG_NAME[FLAG_MAX], "FLAG_MAX") != 0) {
    throwStreamPrint(NULL, "unbalanced command line flag structure: FLAG_NAME");
  }
  // Same test for the short help texts, with its own message so that the table at fault can be
  // told from the output.
  if (strcmp(FLAG_DESC[FLAG_MAX], "FLAG_MAX") != 0) {
    throwStreamPrint(NULL, "unbalanced command line flag structure: FLAG_DESC");
  }
  // Same test for the long help texts. All three tests come before the flag arrays are cleared, so
  // a throw from here leaves an earlier parse as it was.
  if (strcmp(FLAG_DETAILED_DESC[FLAG_MAX], "FLAG_MAX") != 0) {
    throwStreamPrint(NULL, "unbalanced command line flag structure: FLAG_DETAILED_DESC");
  }
  // Starting from an empty record makes the function repeatable: a second call forgets the flags
  // of the first, and without the reset each repeated flag would be refused as a duplicate. The
  // arrays are process-wide, so the last call decides for everyone who reads them.
  for (int j = 0; j < FLAG_MAX; ++j) {
    vnk_flag[j] = 0;
    vnk_flagValue[j] = NULL;
  }
  // Index 0 holds the program name and is skipped. The loop variable is also moved inside the body
  // when an option takes its value from the following argument.
  for (int i = 1; i < argc; ++i) {
    // Kept separately because the warnings below print the argument as typed, including any
    // "=value" part.
    const char* arg = argv[i];
    int found = 0;
    // The search starts at 1, so the placeholder name in slot 0 can never be given on the command
    // line. It stops as soon as an entry has accepted the argument.
    for (int j = 1; j < FLAG_MAX && !found; ++j) {
      // The name's length is needed twice: to compare just that many characters and to find what
      // follows the name.
      size_t len = strlen(FLAG_NAME[j]);
      // This is only a prefix test, so a short name also passes for longer ones: "-lv=x" gets
      // through for "l" as well as for "lv". The tests on the rest of the argument sort that out.
      // An argument without a leading dash fails here for every entry and ends as invalid, so
      // loose words are not accepted. If the argument is shorter than the name, strncmp stops at
      // its end and reports a difference.
      if (arg[0] != '-' || strncmp(arg + 1, FLAG_NAME[j], len) != 0) {
        continue;
      }
      // Points at the first character after the name. For "-mei=50" the name has 3 characters, so
      // rest is the text from position 4, "=50", and the value will begin at position 5. For a
      // bare "-w" it points at the terminating zero.
      const char* rest = arg + 1 + len;
      const char* value = NULL;
      // The step over the next argument is only noted here and carried out once the flag is
      // accepted.
      int consumesNext = 0;
      // Two spellings are accepted for a value. With "-lv=x", the entry "l" sees the rest "v=x",
      // which is neither empty nor begins with "=", and is passed over; the later entry "lv" sees
      // "=x" and takes it. Because of this full check, the order of names in the table does not
      // affect which one is chosen.
      if (FLAG_TYPE[j] == FLAG_TYPE_OPTION) {
        // The value is in the next argument, which must exist: an option standing last without a
        // value falls through to the other branches and ends up reported as invalid.
        if (*rest == '\0' && i + 1 < argc) {
          // The next argument is taken without a look at its contents. That lets "-iit -1" pass a
          // negative number, but it also means that "-s -w" stores "-w" as the value of s and does
          // not switch on w.
          value = argv[i + 1];
          consumesNext = 1;
        } else if (*rest == '=') {
          // The value is the rest of the same argument, split at the first "=" after the name, so
          // further "=" signs belong to the value: "-override=a=1" gives "a=1". With nothing after
          // the sign the value is an empty string, not NULL.
          value = rest + 1;
        } else {
          // The name was only the beginning of a longer word, or the value is missing; later
          // entries may still fit.
          continue;
        }
      } else if (FLAG_TYPE[j] == FLAG_TYPE_FLAG) {
        // A switch must end right after its name. This keeps "-noRestart" from accepting trailing
        // text, and it also refuses a value: "-w=1" matches no entry.
        if (*rest != '\0') {
          continue;
        }
      } else {
        // An entry marked with neither of the two kinds cannot be set from the command line.
        continue;
      }
      // Repeats are refused rather than letting the last one win. The test follows the complete
      // match, so a mere prefix such as "l" in "-lv" does not count as a use of "l". Both
      // spellings count as the same flag: "-s=euler -s ida" stops at the second.
      if (vnk_flag[j]) {
        warningStreamPrint(LOG_STDOUT, 0, "each command line option can only be used once: %s", arg);
        return 1;
      }
      // Set for switches and options alike; this is the mark that the duplicate test above reads.
      vnk_flag[j] = 1;
      // No copy is made. For a switch, this stores the NULL that value started with.
      vnk_flagValue[j] = value;
      // Skips the argument that served as value, so that the outer loop does not try to read it as
      // a flag. With "-s ida -w" at positions 1 to 3, this raises i from 1 to 2 and the loop's own
      // increment leads on to "-w" at 3.
      i += consumesNext;
      found = 1;
    }
    // Four kinds of input end here: an unknown name, a word without a leading dash, a switch with
    // text attached, and an option at the end of the line without its value. All get the same
    // message.
    if (!found) {
      warningStreamPrint(LOG_STDOUT, 0, "invalid command line option: %s", arg);
      return 1;
    }
  }
  // Also the result for a command line that holds only the program name; all flags are then off.
  return 0;
}

/* ---- option values ------------------------------------------------------- */

int32_t maxEventIterations = 20;
// Matches the default quoted for lssMaxDensity. Density is the share of nonzero entries: in a 201
// by 201 matrix with 40401 places, 0.2 comes to about 8080 nonzeros. Like the other values in this
// group it is one variable for the whole process, and the parser above does not write it; giving
// the flag only records its text.
double linearSparseSolverMaxDensity = 0.2;
// By its help text (lssMinSize) this is the smallest size that counts as large enough, so 201
// itself is included and 200 is not.
int32_t linearSparseSolverMinSize = 201;
// Separate from the limit for linear systems, although both start at 0.2; it belongs to
// nlssMaxDensity.
double nonlinearSparseSolverMaxDensity = 0.2;
// The default for nlssMinSize, far above the 201 for linear systems: by size alone, a nonlinear
// system of 10000 unknowns still falls below it.
int32_t nonlinearSparseSolverMinSize = 10001;
// Belongs to the flag newtonMaxStepFactor; the variable's name leaves out the "newton".
double maxStepFactor = 1e12;
// Tolerance on the size of a Newton step, as opposed to newtonFTol, which applies to the residual.
// Doubles near 1 are spaced about 2e-16 apart, so a much smaller value would soon ask for more
// than rounding allows.
double newtonXTol = 1e-12;
// Tolerance on the residual. Both Newton defaults are quoted in the two help tables and have to be
// changed there too.
double newtonFTol = 1e-12;
// A relative tolerance for the steady-state test. Giving -steadyStateTol does not mark
// -steadyState as given, since the parser records each flag on its own.
double steadyStateTol = 1e-3;
// Perturbation for the linearization, kept apart from the integrator's so that one can be tuned
// without the other. A difference quotient loses digits when the step is too small: for a value
// near 1, a step of 1e-8 leaves about 8 of the 16 decimal digits of a double in the difference,
// while a larger step increases the truncation error.
double numericalDifferentiationDeltaXlinearize = 1e-8;
// Same starting value for the integrator's numerical derivatives (deltaXSolver). The help texts
// quote no default for either perturbation, so a change here needs no edit there.
double numericalDifferentiationDeltaXsolver = 1e-8;
// Upper limit on the bend of the path that a homotopy step may show. A smaller value demands a
// straighter path and so tends towards shorter steps.
double homAdaptBend = 0.5;
// Residual tolerance for the homotopy function, much looser than the 1e-12 of newtonFTol.
double homHEps = 1e-5;
// Limits the Newton steps inside one corrector; the number of attempts at a homotopy step has its
// own limit, homMaxTries.
int32_t homMaxNewtonSteps = 20;
// Limits the attempts at a single homotopy step, not the steps along the whole path, for which
// homMaxLambdaSteps exists.
int32_t homMaxTries = 10;
// Divides the step length in the corrector. From homTauStart = 0.2, three reductions by 10 give
// 0.0002, still above homTauMin = 1e-4; a fourth would give 0.00002, below it. A factor of 1 or
// less would not shrink the step at all.
double homTauDecreasingFactor = 10.0;
// The predictor's gentler reduction. From 0.2, ten halvings give about 0.000195 and the eleventh
// about 0.000098, the first value under homTauMin.
double homTauDecreasingFactorPredictor = 2.0;
// Growth of the step length. Doubling from 0.2 reaches 6.4 after five enlargements; a sixth would
// give 12.8 and pass homTauMax = 10.
double homTauIncreasingFactor = 2.0;
// Compared with a ratio of bends, not with a step length; its being equal to homTauMax is no link
// between the two. Raising it makes enlargements rarer.
double homTauIncreasingThreshold = 10.0;
// Upper end of the step length. The three lengths must keep the order homTauMin <= homTauStart <=
// homTauMax, and nothing in the parser checks this when flags replace them.
double homTauMax = 10.0;
// Lower end of the step length; together with the two shrinking factors it determines how many
// reductions are possible from the starting length.
double homTauMin = 1e-4;
// First step length, from which the growing and shrinking factors work.
double homTauStart = 0.2;
// Holds an index into HOM_BACK_STRAT_NAME, not a text. The help for homBacktraceStrategy names the
// two choices but not which is the default, so it has to be read off here.
int32_t homBacktraceStrategy = HOM_BACK_STRAT_FIX;
// Zero does not mean that no steps are allowed: the help for homMaxLambdaSteps calls the default
// size dependent, so 0 stands for "no fixed limit chosen".
int32_t homMaxLambdaSteps = 0;
// Number of equidistant homotopy steps in the initialization, the value behind the flag ils. It is
// separate from the adaptive step lengths above.
int32_t init_lambda_steps = 3;
// Process-wide zero-crossing tolerance, used when there is no current thread data. It is 0 until
// setZCtol stores max(tolerance, 1e-12) * 1e-4 in it: a relative tolerance of 1e-6 gives 1e-10,
// and one of 0 gives 1e-16.
double tolZC = 0;
// Off at program start. The parser does not set it, not even for flags concerned with time
// measurement such as clock or cpu.
int32_t measure_time_flag = 0;
// A property of the generated model rather than a user choice: the flag daeMode is still accepted
// for compatibility, but parsing it leaves this variable alone.
int32_t compiledInDAEMode = 0;
// Also starts at 0 and is not touched by the parser.
int32_t compiledWithSymSolver = 0;

// Readable names for the evaluation contexts, indexed by the context value. The order must follow
// the enumeration, and there is no closing NULL, so an index has to be below CONTEXT_MAX before it
// is used here.
const char* context_string[CONTEXT_MAX] = {
    "context UNKNOWN",      "context ODE evaluation",      "context algebraic evaluation",
    "context event search", "context jacobian evaluation", "context symbolica jacobian evaluation",
};

/* ---- method name tables --------------------------------------------------- */

const char* SOLVER_METHOD_NAME[S_MAX] = {
    "unknown", "euler", "heun",  "rungekutta",    "impeuler",  "trapezoid",    "imprungekutta", "irksco",
    "dassl",   "ida",   "cvode", "rungekuttaSsc", "symSolver", "symSolverSsc", "qss",           "optimization"};
// Descriptions under the same index as SOLVER_METHOD_NAME. Each begins with the method's name, so
// a listing that prints both would show the name twice. The cvode text is two literals joined by
// the language; a comma between them would push every later description one slot on. Neither
// solver table ends in NULL, so loops over them must stop at S_MAX.
const char* SOLVER_METHOD_DESC[S_MAX] = {
    "unknown",
    "euler - Euler - explicit, fixed step size, order 1",
    "heun - Heun - explicit, fixed step size, order 2",
    "rungekutta - classic fourth-order Runge-Kutta - explicit, fixed step size",
    "impeuler - Euler - implicit, fixed step size, order 1",
    "trapezoid - trapezoidal rule - implicit, fixed step size, order 2",
    "imprungekutta - implicit Runge-Kutta family, fixed step size, order chosen by -impRKOrder",
    "irksco - implicit Runge-Kutta with step size control, order 1-2",
    "dassl - BDF method with step size control, order 1-5",
    "ida - BDF method with step size control and sparse linear algebra, order 1-5",
    "cvode - experimental implementation of SUNDIALS CVODE solver - BDF or Adams-Moulton method - step size control, "
    "order 1-12",
    "rungekuttaSsc - explicit Runge-Kutta with step size control, order 4-5",
    "symSolver - symbolic inline integrator, fixed step size, order 1",
    "symSolverSsc - symbolic implicit Euler with step size control, order 1",
    "qss - quantized state system integrator",
    "optimization - dynamic optimization instead of integration"};

// Names of the initialization methods. Unlike the solver tables this one has an extra slot with
// NULL, so it can be walked either up to IIM_MAX or until NULL. A new method goes in before the
// NULL, with a matching line in INIT_METHOD_DESC.
const char* INIT_METHOD_NAME[IIM_MAX + 1] = {"unknown", "none", "symbolic", NULL};
// The word "default" in the last text is only text; changing which method is used without a flag
// means changing it here as well.
const char* INIT_METHOD_DESC[IIM_MAX + 1] = {
    "unknown", "sets all variables to their start values and skips the initialization process",
    "solves the initialization problem symbolically - default", NULL};

// Names of the dense and sparse linear solvers. The unavailable Lis keeps its slot under a changed
// name: the numbers of the entries after it stay the same, and an exact comparison with "lis"
// finds nothing. Removing the entry would move klu from 3 to 2 and break the match with the
// enumeration.
const char* LS_NAME[LS_MAX + 1] = {"LS_UNKNOWN", "lapack",     "lis-not-available", "klu",
                                   "umfpack",    "totalpivot", "default",           NULL};
// Same order as LS_NAME, including the slot of the unavailable solver and the closing NULL.
const char* LS_DESC[LS_MAX + 1] = {"unknown",
                                   "method using LAPACK LU factorization",
                                   "iterative solver Lis is not available",
                                   "method using KLU sparse linear solver",
                                   "method using UMFPACK sparse linear solver",
                                   "method using a total pivoting LU factorization for underdetermination systems",
                                   "default method - LAPACK with total pivoting as fallback",
                                   NULL};

// Names for the sparse solver choice, with a numbering of its own. Klu is 3 and umfpack 4 in both
// this table and LS_NAME, but "default" is 1 here and 6 there, and 1 there means lapack. An index
// from one table must therefore not be used with the other.
const char* LSS_NAME[LSS_MAX + 1] = {"LS_UNKNOWN", "default", "lis-not-available", "klu", "umfpack", NULL};
// As the text of entry 1 says, choosing the default here does not guarantee a sparse solver: a
// dense one takes over where no sparse one is available.
const char* LSS_DESC[LSS_MAX + 1] = {"unknown",
                                     "the default sparse linear solver (or a dense solver if there is none available) ",
                                     "iterative solver Lis not available",
                                     "method using klu sparse linear solver",
                                     "method using umfpack sparse linear solver",
                                     NULL};

// Of the named solvers only "homotopy", at index 5, is offered under its plain name. The other
// four hold their slots with the suffix "-not-available", so a comparison with "hybrid" or
// "kinsol" finds no entry while the numbers still fit the enumeration. There is no closing NULL;
// the bound is NLS_MAX.
const char* NLS_NAME[NLS_MAX] = {"NLS_UNKNOWN",          "hybrid-not-available", "kinsol-not-available",
                                 "newton-not-available", "mixed-not-available",  "homotopy"};
// Two of these texts, for indices 2 and 4, run over two literals without a comma between them.
// Counting source lines therefore gives a wrong index; count the commas between entries.
const char* NLS_DESC[NLS_MAX] = {
    "unknown",
    "Modification of the Powell hybrid method from minpack - former default solver. Not available in minimal runtime.",
    "SUNDIALS/KINSOL includes interface to the sparse direct solver, KLU. See simulation option -nlsLS for more "
    "information.",
    "Newton Raphson - prototype implementation. Not available in minimal runtime.",
    "Mixed strategy. First the homotopy solver is tried and then as fallback the hybrid solver. Not available in "
    "minimal runtime.",
    "Damped Newton solver if failing case fixed-point and Newton homotopies are tried."};

// Damping strategies for the flag newton. Any comparison has to cover the whole word, since
// "damped" is also the beginning of three other names.
const char* NEWTONSTRATEGY_NAME[NEWTON_MAX] = {"NEWTON_UNKNOWN", "damped", "damped2", "damped_ls", "damped_bt", "pure"};
// Same order as NEWTONSTRATEGY_NAME; neither of the two tables has a closing NULL, so NEWTON_MAX
// is the bound.
const char* NEWTONSTRATEGY_DESC[NEWTON_MAX] = {"unknown",
                                               "Newton steps shortened by a damping factor",
                                               "Newton steps shortened by a second damping rule",
                                               "Newton steps shortened by a line search",
                                               "Newton steps shortened by backtracking",
                                               "undamped Newton steps"};

// The names combine two choices: where the derivatives come from (numerical or symbolical) and
// whether columns are evaluated in groups. The internal variant leaves the work to the integrator.
const char* JACOBIAN_METHOD[JAC_MAX] = {"unknown",           "coloredNumerical", "internalNumerical",
                                        "coloredSymbolical", "numerical",        "symbolical"};
// A column group holds columns that share no nonzero row, so one evaluation serves all of them and
// each result entry still belongs to a single column. A tridiagonal matrix with 100 columns needs
// 3 such groups instead of 100 separate evaluations.
const char* JACOBIAN_METHOD_DESC[JAC_MAX] = {"unknown",
                                             "numerical Jacobian evaluated column group by column group",
                                             "the integrator's own numerical Jacobian",
                                             "analytic Jacobian evaluated column group by column group",
                                             "numerical Jacobian evaluated column by column",
                                             "analytic Jacobian evaluated column by column"};

// Linear solvers for IDA: two direct ones, then three iterative ones. Klu is 2 here but 3 in
// LS_NAME and 4 in NLS_LS_METHOD, so the same word gives a different number in each table.
const char* IDA_LS_METHOD[IDA_LS_MAX] = {"unknown", "dense", "klu", "spgmr", "spbcg", "sptfqmr"};
// Laid out three to a line, so the position has to be counted: "sparse direct solver" is index 2
// and goes with klu. No closing NULL here or in IDA_LS_METHOD.
const char* IDA_LS_METHOD_DESC[IDA_LS_MAX] = {"unknown",         "dense direct solver", "sparse direct solver",
                                              "GMRES iteration", "BiCGStab iteration",  "TFQMR iteration"};

// Linear solvers used inside the nonlinear solver, ended by NULL. They are chosen separately from
// the solver of the model's own linear systems, though several names are the same.
const char* NLS_LS_METHOD[NLS_LS_MAX + 1] = {"unknown", "default", "totalpivot", "lapack", "klu", NULL};
// The default entry names no fixed solver, since the choice follows from the nonlinear solver in
// use; klu is tied to KINSOL.
const char* NLS_LS_METHOD_DESC[NLS_LS_MAX + 1] = {
    "unknown",
    "chooses the nls linear solver based on which nls is being used.",
    "internal total pivot implementation. Solve in some case even under-determined systems.",
    "use external LAPACK implementation.",
    "use KLU direct sparse solver. Only with KINSOL available.",
    NULL};

// Linear solvers of the implicit Runge-Kutta integrator, for the flag impRKLS; ended by NULL.
const char* IMPRK_LS_METHOD[IMPRK_LS_MAX + 1] = {"unknown", "iterative", "dense", NULL};
// Entries pair up with IMPRK_LS_METHOD by index, including the closing NULL.
const char* IMPRK_LS_METHOD_DESC[IMPRK_LS_MAX + 1] = {"unknown", "use an iterative linear solver",
                                                      "use a dense linear solver", NULL};

// The accepted words for homBacktraceStrategy. The starting value of the variable of that name,
// HOM_BACK_STRAT_FIX, is an index into this table, so reordering the entries would change the name
// shown for the default.
const char* HOM_BACK_STRAT_NAME[HOM_BACK_STRAT_MAX + 1] = {"HOM_BACK_STRAT_UNKNOWN", "fix", "orthogonal", NULL};
// The two ways differ in what the corrector holds on to: one coordinate stays fixed, or the move
// back is at right angles to the path's tangent. The order must match HOM_BACK_STRAT_NAME.
const char* HOM_BACK_STRAT_DESC[HOM_BACK_STRAT_MAX + 1] = {
    "unknown", "go back to the path by fixing one coordinate",
    "go back to the path in an orthogonal direction to the tangent vector", NULL};

} /* extern "C" */
