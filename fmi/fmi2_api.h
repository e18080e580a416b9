/* FMI 2.0 host interface: the types, enumerations, callback record and the
 * 44 functions of the standard, declared from its documented signatures.
 * Shared by the units (which define the functions) and by hosts (which use
 * the function-pointer types to resolve them from a loaded library). */
#ifndef FMI_FMI2_API_H
#define FMI_FMI2_API_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Declares the C boundary between a simulation host and a unit, with each signature written once
// as a function type. FMI2_DECLARE turns those types into prototypes that a unit's definitions
// must match, while a host makes pointers from the same types and uses FMI2_FOR_EACH_FUNCTION to
// look the functions up. The handle returned by fmi2Instantiate is passed to the later calls on
// that instance until fmi2FreeInstance ends it. Type sizes, enumerator order and member order form
// a binary contract, so changing them breaks hosts that are already built.
typedef void* fmi2Component;
typedef void* fmi2ComponentEnvironment;
typedef void* fmi2FMUstate;
// Unsigned, so a single upper-bound test is a complete range check. A number has meaning only
// within its own model: 40 is a variable in the low-voltage unit (0-45) but a parameter in the
// medium-voltage unit (34-74).
typedef unsigned int fmi2ValueReference;
typedef double fmi2Real;
typedef int fmi2Integer;
// An int, not a C++ bool: arrays passed to the Boolean calls must have int-sized elements.
typedef int fmi2Boolean;
typedef char fmi2Char;
// The const here covers the characters, not the pointer; a parameter such as const fmi2String
// categories[] makes the pointers read-only too.
typedef const fmi2Char* fmi2String;
typedef char fmi2Byte;

#define fmi2True 1
#define fmi2False 0

#define fmi2TypesPlatform "default"
#define fmi2Version "2.0"

// The values run from 0 for fmi2OK to 5 for fmi2Pending. They are not a plain severity scale,
// since fmi2Pending comes after fmi2Fatal, so compare with named values as endHostCall does.
typedef enum { fmi2OK, fmi2Warning, fmi2Discard, fmi2Error, fmi2Fatal, fmi2Pending } fmi2Status;

// Chooses which mask invalidState applies: fmi2ModelExchange takes the first one, any other value
// the Co-Simulation one.
typedef enum { fmi2ModelExchange, fmi2CoSimulation } fmi2Type;

// The kind decides which query fits: fmi2GetStatus for the step status, fmi2GetStringStatus for
// the pending text, fmi2GetRealStatus for the last successful time and fmi2GetBooleanStatus for
// termination.
typedef enum { fmi2DoStepStatus, fmi2PendingStatus, fmi2LastSuccessfulTime, fmi2Terminated } fmi2StatusKind;

// The message is a printf-style format for the arguments after it, so text that may contain a
// percent sign has to travel as an argument. endHostCall does this by passing "%s: %s" with the
// function name and the cause.
typedef void (*fmi2CallbackLogger)(fmi2ComponentEnvironment, fmi2String instanceName, fmi2Status, fmi2String category,
                                   fmi2String message, ...);
typedef void* (*fmi2CallbackAllocateMemory)(size_t nobj, size_t size);
// Memory obtained from allocateMemory must come back through this function and not through free,
// because the host may use a heap of its own.
typedef void (*fmi2CallbackFreeMemory)(void* obj);
typedef void (*fmi2StepFinished)(fmi2ComponentEnvironment, fmi2Status);

// The members are const, so the record must be filled by its initializer and cannot be assigned
// afterwards. The logger has to be set, since failing calls are reported through it whatever the
// logging switches say.
typedef struct {
  const fmi2CallbackLogger logger;
  const fmi2CallbackAllocateMemory allocateMemory;
  const fmi2CallbackFreeMemory freeMemory;
  const fmi2StepFinished stepFinished;
  const fmi2ComponentEnvironment componentEnvironment;
} fmi2CallbackFunctions;

// Filled by fmi2NewDiscreteStates. The host repeats that call while newDiscreteStatesNeeded is
// true, and only then returns to continuous time.
typedef struct {
  fmi2Boolean newDiscreteStatesNeeded;
  fmi2Boolean terminateSimulation;
  fmi2Boolean nominalsOfContinuousStatesChanged;
  fmi2Boolean valuesOfContinuousStatesChanged;
  fmi2Boolean nextEventTimeDefined;
  // Meaningful only when nextEventTimeDefined is true.
  fmi2Real nextEventTime;
} fmi2EventInfo;

/* Function types, one per exported function. */
typedef const char* fmi2GetTypesPlatformTYPE(void);
typedef const char* fmi2GetVersionTYPE(void);
typedef fmi2Status fmi2SetDebugLoggingTYPE(fmi2Component, fmi2Boolean loggingOn, size_t nCategories,
                                           const fmi2String categories[]);
// Returns a handle instead of a status, so failure shows as a null result and the reason can reach
// the host only through the logger in functions.
typedef fmi2Component fmi2InstantiateTYPE(fmi2String instanceName, fmi2Type fmuType, fmi2String fmuGUID,
                                          fmi2String fmuResourceLocation, const fmi2CallbackFunctions* functions,
                                          fmi2Boolean visible, fmi2Boolean loggingOn);
typedef void fmi2FreeInstanceTYPE(fmi2Component);
// The tolerance and stopTime values count only when the flag before each is true.
typedef fmi2Status fmi2SetupExperimentTYPE(fmi2Component, fmi2Boolean toleranceDefined, fmi2Real tolerance,
                                           fmi2Real startTime, fmi2Boolean stopTimeDefined, fmi2Real stopTime);
typedef fmi2Status fmi2EnterInitializationModeTYPE(fmi2Component);
typedef fmi2Status fmi2ExitInitializationModeTYPE(fmi2Component);
typedef fmi2Status fmi2TerminateTYPE(fmi2Component);
typedef fmi2Status fmi2ResetTYPE(fmi2Component);
typedef fmi2Status fmi2GetRealTYPE(fmi2Component, const fmi2ValueReference vr[], size_t nvr, fmi2Real value[]);
typedef fmi2Status fmi2GetIntegerTYPE(fmi2Component, const fmi2ValueReference vr[], size_t nvr, fmi2Integer value[]);
typedef fmi2Status fmi2GetBooleanTYPE(fmi2Component, const fmi2ValueReference vr[], size_t nvr, fmi2Boolean value[]);
typedef fmi2Status fmi2GetStringTYPE(fmi2Component, const fmi2ValueReference vr[], size_t nvr, fmi2String value[]);
// value[i] belongs to vr[i], and nvr is the length of both arrays. Aliases may flip the sign:
// low-voltage reference 120 has table entry -43, so setReal with 5.0 stores -5.0 in variable 42,
// and getReal on 120 negates it back to 5.0.
typedef fmi2Status fmi2SetRealTYPE(fmi2Component, const fmi2ValueReference vr[], size_t nvr, const fmi2Real value[]);
typedef fmi2Status fmi2SetIntegerTYPE(fmi2Component, const fmi2ValueReference vr[], size_t nvr,
                                      const fmi2Integer value[]);
typedef fmi2Status fmi2SetBooleanTYPE(fmi2Component, const fmi2ValueReference vr[], size_t nvr,
                                      const fmi2Boolean value[]);
typedef fmi2Status fmi2SetStringTYPE(fmi2Component, const fmi2ValueReference vr[], size_t nvr,
                                     const fmi2String value[]);
typedef fmi2Status fmi2GetFMUstateTYPE(fmi2Component, fmi2FMUstate*);
typedef fmi2Status fmi2SetFMUstateTYPE(fmi2Component, fmi2FMUstate);
typedef fmi2Status fmi2FreeFMUstateTYPE(fmi2Component, fmi2FMUstate*);
// Asked first, so that the host can provide a buffer large enough for fmi2SerializeFMUstate.
typedef fmi2Status fmi2SerializedFMUstateSizeTYPE(fmi2Component, fmi2FMUstate, size_t*);
typedef fmi2Status fmi2SerializeFMUstateTYPE(fmi2Component, fmi2FMUstate, fmi2Byte[], size_t);
typedef fmi2Status fmi2DeSerializeFMUstateTYPE(fmi2Component, const fmi2Byte[], size_t, fmi2FMUstate*);
// Yields the Jacobian multiplied by one seed vector, not the matrix itself. With nKnown = 1 and
// dvKnown = {1.0}, dvUnknown receives one column, nUnknown entries long.
typedef fmi2Status fmi2GetDirectionalDerivativeTYPE(fmi2Component, const fmi2ValueReference vUnknown_ref[],
                                                    size_t nUnknown, const fmi2ValueReference vKnown_ref[],
                                                    size_t nKnown, const fmi2Real dvKnown[], fmi2Real dvUnknown[]);
/* Model Exchange */
typedef fmi2Status fmi2EnterEventModeTYPE(fmi2Component);
typedef fmi2Status fmi2NewDiscreteStatesTYPE(fmi2Component, fmi2EventInfo*);
typedef fmi2Status fmi2EnterContinuousTimeModeTYPE(fmi2Component);
typedef fmi2Status fmi2CompletedIntegratorStepTYPE(fmi2Component, fmi2Boolean noSetFMUStatePriorToCurrentPoint,
                                                   fmi2Boolean* enterEventMode, fmi2Boolean* terminateSimulation);
typedef fmi2Status fmi2SetTimeTYPE(fmi2Component, fmi2Real);
typedef fmi2Status fmi2SetContinuousStatesTYPE(fmi2Component, const fmi2Real x[], size_t nx);
typedef fmi2Status fmi2GetDerivativesTYPE(fmi2Component, fmi2Real derivatives[], size_t nx);
// The host watches these values for sign changes between steps to locate state events.
typedef fmi2Status fmi2GetEventIndicatorsTYPE(fmi2Component, fmi2Real eventIndicators[], size_t ni);
typedef fmi2Status fmi2GetContinuousStatesTYPE(fmi2Component, fmi2Real x[], size_t nx);
typedef fmi2Status fmi2GetNominalsOfContinuousStatesTYPE(fmi2Component, fmi2Real x_nominal[], size_t nx);
/* Co-Simulation */
typedef fmi2Status fmi2SetRealInputDerivativesTYPE(fmi2Component, const fmi2ValueReference vr[], size_t nvr,
                                                   const fmi2Integer order[], const fmi2Real value[]);
typedef fmi2Status fmi2GetRealOutputDerivativesTYPE(fmi2Component, const fmi2ValueReference vr[], size_t nvr,
                                                    const fmi2Integer order[], fmi2Real value[]);
typedef fmi2Status fmi2DoStepTYPE(fmi2Component, fmi2Real currentCommunicationPoint, fmi2Real communicationStepSize,
                                  fmi2Boolean noSetFMUStatePriorToCurrentPoint);
typedef fmi2Status fmi2CancelStepTYPE(fmi2Component);
// The const on the by-value kind is not part of the function type, so a definition matches with or
// without it.
typedef fmi2Status fmi2GetStatusTYPE(fmi2Component, const fmi2StatusKind, fmi2Status*);
typedef fmi2Status fmi2GetRealStatusTYPE(fmi2Component, const fmi2StatusKind, fmi2Real*);
typedef fmi2Status fmi2GetIntegerStatusTYPE(fmi2Component, const fmi2StatusKind, fmi2Integer*);
typedef fmi2Status fmi2GetBooleanStatusTYPE(fmi2Component, const fmi2StatusKind, fmi2Boolean*);
typedef fmi2Status fmi2GetStringStatusTYPE(fmi2Component, const fmi2StatusKind, fmi2String*);

/* Declarations of the exported functions (defined by a unit). */
#define FMI2_DECLARE(name) name##TYPE name
// Expands to fmi2GetTypesPlatformTYPE fmi2GetTypesPlatform, a prototype made from a function type.
// It creates no link dependency by itself, so a host that resolves the functions at run time can
// include this header without linking a unit.
FMI2_DECLARE(fmi2GetTypesPlatform);
FMI2_DECLARE(fmi2GetVersion);
FMI2_DECLARE(fmi2SetDebugLogging);
FMI2_DECLARE(fmi2Instantiate);
FMI2_DECLARE(fmi2FreeInstance);
FMI2_DECLARE(fmi2SetupExperiment);
FMI2_DECLARE(fmi2EnterInitializationMode);
FMI2_DECLARE(fmi2ExitInitializationMode);
FMI2_DECLARE(fmi2Terminate);
FMI2_DECLARE(fmi2Reset);
FMI2_DECLARE(fmi2GetReal);
FMI2_DECLARE(fmi2GetInteger);
FMI2_DECLARE(fmi2GetBoolean);
FMI2_DECLARE(fmi2GetString);
FMI2_DECLARE(fmi2SetReal);
FMI2_DECLARE(fmi2SetInteger);
FMI2_DECLARE(fmi2SetBoolean);
FMI2_DECLARE(fmi2SetString);
FMI2_DECLARE(fmi2GetFMUstate);
FMI2_DECLARE(fmi2SetFMUstate);
FMI2_DECLARE(fmi2FreeFMUstate);
FMI2_DECLARE(fmi2SerializedFMUstateSize);
FMI2_DECLARE(fmi2SerializeFMUstate);
FMI2_DECLARE(fmi2DeSerializeFMUstate);
FMI2_DECLARE(fmi2GetDirectionalDerivative);
FMI2_DECLARE(fmi2EnterEventMode);
FMI2_DECLARE(fmi2NewDiscreteStates);
FMI2_DECLARE(fmi2EnterContinuousTimeMode);
FMI2_DECLARE(fmi2CompletedIntegratorStep);
FMI2_DECLARE(fmi2SetTime);
FMI2_DECLARE(fmi2SetContinuousStates);
FMI2_DECLARE(fmi2GetDerivatives);
FMI2_DECLARE(fmi2GetEventIndicators);
FMI2_DECLARE(fmi2GetContinuousStates);
FMI2_DECLARE(fmi2GetNominalsOfContinuousStates);
FMI2_DECLARE(fmi2SetRealInputDerivatives);
FMI2_DECLARE(fmi2GetRealOutputDerivatives);
FMI2_DECLARE(fmi2DoStep);
FMI2_DECLARE(fmi2CancelStep);
FMI2_DECLARE(fmi2GetStatus);
FMI2_DECLARE(fmi2GetRealStatus);
FMI2_DECLARE(fmi2GetIntegerStatus);
FMI2_DECLARE(fmi2GetBooleanStatus);
// A further function needs its TYPE above, a line here and an entry in the list below. The list
// passes bare names, so a host's macro can form both the lookup string with #name and the pointer
// type with name##TYPE*.
FMI2_DECLARE(fmi2GetStringStatus);
#undef FMI2_DECLARE

/* The names of all 44 functions, for hosts that resolve them by name. */
// The list keeps its own layout: a formatter cannot settle on one for it.
// clang-format off
#define FMI2_FOR_EACH_FUNCTION(X)                                                                      \
  X(fmi2GetTypesPlatform) X(fmi2GetVersion) X(fmi2SetDebugLogging) X(fmi2Instantiate)                 \
  X(fmi2FreeInstance) X(fmi2SetupExperiment) X(fmi2EnterInitializationMode)                            \
  X(fmi2ExitInitializationMode) X(fmi2Terminate) X(fmi2Reset) X(fmi2GetReal) X(fmi2GetInteger)         \
  X(fmi2GetBoolean) X(fmi2GetString) X(fmi2SetReal) X(fmi2SetInteger) X(fmi2SetBoolean)               \
  X(fmi2SetString) X(fmi2GetFMUstate) X(fmi2SetFMUstate) X(fmi2FreeFMUstate)                          \
  X(fmi2SerializedFMUstateSize) X(fmi2SerializeFMUstate) X(fmi2DeSerializeFMUstate)                   \
  X(fmi2GetDirectionalDerivative) X(fmi2EnterEventMode) X(fmi2NewDiscreteStates)                      \
  X(fmi2EnterContinuousTimeMode) X(fmi2CompletedIntegratorStep) X(fmi2SetTime)                        \
  X(fmi2SetContinuousStates) X(fmi2GetDerivatives) X(fmi2GetEventIndicators)                          \
  X(fmi2GetContinuousStates) X(fmi2GetNominalsOfContinuousStates) X(fmi2SetRealInputDerivatives)      \
  X(fmi2GetRealOutputDerivatives) X(fmi2DoStep) X(fmi2CancelStep) X(fmi2GetStatus)                    \
  X(fmi2GetRealStatus) X(fmi2GetIntegerStatus) X(fmi2GetBooleanStatus) X(fmi2GetStringStatus)
// clang-format on

#ifdef __cplusplus
}
#endif

#endif
