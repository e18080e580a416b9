/* The functions the units do not provide: each refuses in the states it
 * may be called in, with its reason. */
#include "fmi/fmi2_boundary.h"

/* ------------------------------------------------------------------------ */
/* Functions the units do not provide                                       */
/* ------------------------------------------------------------------------ */

FMI_ENTRY(fmi2GetFMUstate, (fmi2Component c, fmi2FMUstate* FMUstate), (c, FMUstate))
static fmi2Status fmi2GetFMUstateImpl(fmi2Component c, fmi2FMUstate* FMUstate) {
  (void)FMUstate;
  // The name is passed as a literal and the cast from the opaque handle is unchecked here, so a
  // copied entry needs its string changed by hand. The same UNSUPPORTED_FMU_STATE constant goes
  // with all six FMU-state functions, so a change to it affects the whole group.
  unsupportedFunction((FMU_INSTANCE*)c, "fmi2GetFMUstate", UNSUPPORTED_FMU_STATE);
  // Fixed result: what unsupportedFunction does has no influence on it. *FMUstate is not written,
  // so after the call the host's variable still holds whatever it held before.
  return fmi2Error;
}

// The macro takes the parameter list and then the bare argument names; both have to keep the order
// of the Impl signature below. Here FMUstate is passed by value, while the get, free and
// deserialize entries take a pointer to it.
FMI_ENTRY(fmi2SetFMUstate, (fmi2Component c, fmi2FMUstate FMUstate), (c, FMUstate))
static fmi2Status fmi2SetFMUstateImpl(fmi2Component c, fmi2FMUstate FMUstate) {
  (void)FMUstate;
  unsupportedFunction((FMU_INSTANCE*)c, "fmi2SetFMUstate", UNSUPPORTED_FMU_STATE);
  return fmi2Error;
}

// No state is ever handed out by the get or deserialize entries, so there is nothing to release.
// The pointer is neither read nor reset to null, and the answer is fmi2Error whatever it points
// to.
FMI_ENTRY(fmi2FreeFMUstate, (fmi2Component c, fmi2FMUstate* FMUstate), (c, FMUstate))
static fmi2Status fmi2FreeFMUstateImpl(fmi2Component c, fmi2FMUstate* FMUstate) {
  (void)FMUstate;
  unsupportedFunction((FMU_INSTANCE*)c, "fmi2FreeFMUstate", UNSUPPORTED_FMU_STATE);
  return fmi2Error;
}

// *size stays unwritten, so a host that ignores the error and allocates from it would use its own
// earlier value, not a size of 0.
FMI_ENTRY(fmi2SerializedFMUstateSize, (fmi2Component c, fmi2FMUstate FMUstate, size_t* size), (c, FMUstate, size))
static fmi2Status fmi2SerializedFMUstateSizeImpl(fmi2Component c, fmi2FMUstate FMUstate, size_t* size) {
  (void)FMUstate;
  (void)size;
  unsupportedFunction((FMU_INSTANCE*)c, "fmi2SerializedFMUstateSize", UNSUPPORTED_FMU_STATE);
  return fmi2Error;
}

// The buffer is left untouched whatever size says: with size = 64, none of the 64 bytes is
// written.
FMI_ENTRY(fmi2SerializeFMUstate, (fmi2Component c, fmi2FMUstate FMUstate, fmi2Byte serializedState[], size_t size),
          (c, FMUstate, serializedState, size))
static fmi2Status fmi2SerializeFMUstateImpl(fmi2Component c, fmi2FMUstate FMUstate, fmi2Byte serializedState[],
                                            size_t size) {
  (void)FMUstate;
  (void)serializedState;
  (void)size;
  unsupportedFunction((FMU_INSTANCE*)c, "fmi2SerializeFMUstate", UNSUPPORTED_FMU_STATE);
  return fmi2Error;
}

// The bytes are not examined, and *FMUstate receives no new state that would later have to be
// freed.
FMI_ENTRY(fmi2DeSerializeFMUstate,
          (fmi2Component c, const fmi2Byte serializedState[], size_t size, fmi2FMUstate* FMUstate),
          (c, serializedState, size, FMUstate))
static fmi2Status fmi2DeSerializeFMUstateImpl(fmi2Component c, const fmi2Byte serializedState[], size_t size,
                                              fmi2FMUstate* FMUstate) {
  (void)serializedState;
  (void)size;
  (void)FMUstate;
  unsupportedFunction((FMU_INSTANCE*)c, "fmi2DeSerializeFMUstate", UNSUPPORTED_FMU_STATE);
  return fmi2Error;
}

// Unlike the other entries here, this one runs the state checks itself and logs the call before it
// refuses. dvUnknown is never filled: with nUnknown = 2, both elements keep the host's values.
FMI_ENTRY(fmi2GetDirectionalDerivative,
          (fmi2Component c, const fmi2ValueReference vUnknown_ref[], size_t nUnknown,
           const fmi2ValueReference vKnown_ref[], size_t nKnown, const fmi2Real dvKnown[], fmi2Real dvUnknown[]),
          (c, vUnknown_ref, nUnknown, vKnown_ref, nKnown, dvKnown, dvUnknown))
static fmi2Status fmi2GetDirectionalDerivativeImpl(fmi2Component c, const fmi2ValueReference vUnknown_ref[],
                                                   size_t nUnknown, const fmi2ValueReference vKnown_ref[],
                                                   size_t nKnown, const fmi2Real dvKnown[], fmi2Real dvUnknown[]) {
  (void)vUnknown_ref;
  (void)nUnknown;
  (void)vKnown_ref;
  (void)nKnown;
  (void)dvKnown;
  (void)dvUnknown;
  FMU_INSTANCE* comp = (FMU_INSTANCE*)c;
  // The order matters: || stops at the first check that refuses, so a call in a wrong state does
  // not reach the failed-reset check. Either refusal returns before the call is logged and before
  // the thread is entered.
  if (invalidState(comp, "fmi2GetDirectionalDerivative", ALLOWED_DIRECTIONAL_DERIVATIVE) ||
      refusedAfterFailedReset(comp, "fmi2GetDirectionalDerivative")) {
    return fmi2Error;
  }
  FILTERED_LOG(comp, fmi2OK, LOG_CATEGORY_FMI2_CALL, "fmi2GetDirectionalDerivative")
  /* Neither model provides the directional-derivative Jacobian. */
  THREAD_DATA* saved = enterInstanceThread(comp);
  // Gives back the value enterInstanceThread returned. A return added between the two calls would
  // skip this.
  leaveInstanceThread(saved);
  // Reached only when both checks above have passed. The refusal comes after leaveInstanceThread,
  // so it runs outside the entered section.
  unsupportedFunction(comp, "fmi2GetDirectionalDerivative", UNSUPPORTED_DIRECTIONAL_DERIVATIVE);
  return fmi2Error;
}

// Neither the references nor the orders are checked, and no value is stored, so evalPending is not
// set and a later getter sees no change from this call.
FMI_ENTRY(fmi2SetRealInputDerivatives,
          (fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2Integer order[],
           const fmi2Real value[]),
          (c, vr, nvr, order, value))
static fmi2Status fmi2SetRealInputDerivativesImpl(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                                  const fmi2Integer order[], const fmi2Real value[]) {
  (void)vr;
  (void)nvr;
  (void)order;
  (void)value;
  unsupportedFunction((FMU_INSTANCE*)c, "fmi2SetRealInputDerivatives", UNSUPPORTED_OTHER);
  return fmi2Error;
}

// value[] is left as it was, even for nvr = 0, which also gets fmi2Error rather than an empty
// success.
FMI_ENTRY(fmi2GetRealOutputDerivatives,
          (fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2Integer order[], fmi2Real value[]),
          (c, vr, nvr, order, value))
static fmi2Status fmi2GetRealOutputDerivativesImpl(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                                   const fmi2Integer order[], fmi2Real value[]) {
  (void)vr;
  (void)nvr;
  (void)order;
  (void)value;
  unsupportedFunction((FMU_INSTANCE*)c, "fmi2GetRealOutputDerivatives", UNSUPPORTED_OTHER);
  return fmi2Error;
}

FMI_ENTRY(fmi2CancelStep, (fmi2Component c), (c))
static fmi2Status fmi2CancelStepImpl(fmi2Component c) {
  unsupportedFunction((FMU_INSTANCE*)c, "fmi2CancelStep", UNSUPPORTED_OTHER);
  return fmi2Error;
}

// Two fmi2Status values are in play: the returned one is fmi2Error, while *value is not written
// and must not be read as a status.
FMI_ENTRY(fmi2GetStatus, (fmi2Component c, const fmi2StatusKind s, fmi2Status* value), (c, s, value))
static fmi2Status fmi2GetStatusImpl(fmi2Component c, const fmi2StatusKind s, fmi2Status* value) {
  (void)s;
  (void)value;
  unsupportedFunction((FMU_INSTANCE*)c, "fmi2GetStatus", UNSUPPORTED_OTHER);
  return fmi2Error;
}

// The kind s is not looked at, so every kind is refused alike; the integer, boolean and string
// variants below follow the same pattern.
FMI_ENTRY(fmi2GetRealStatus, (fmi2Component c, const fmi2StatusKind s, fmi2Real* value), (c, s, value))
static fmi2Status fmi2GetRealStatusImpl(fmi2Component c, const fmi2StatusKind s, fmi2Real* value) {
  (void)s;
  (void)value;
  unsupportedFunction((FMU_INSTANCE*)c, "fmi2GetRealStatus", UNSUPPORTED_OTHER);
  return fmi2Error;
}

FMI_ENTRY(fmi2GetIntegerStatus, (fmi2Component c, const fmi2StatusKind s, fmi2Integer* value), (c, s, value))
static fmi2Status fmi2GetIntegerStatusImpl(fmi2Component c, const fmi2StatusKind s, fmi2Integer* value) {
  (void)s;
  (void)value;
  unsupportedFunction((FMU_INSTANCE*)c, "fmi2GetIntegerStatus", UNSUPPORTED_OTHER);
  return fmi2Error;
}

FMI_ENTRY(fmi2GetBooleanStatus, (fmi2Component c, const fmi2StatusKind s, fmi2Boolean* value), (c, s, value))
static fmi2Status fmi2GetBooleanStatusImpl(fmi2Component c, const fmi2StatusKind s, fmi2Boolean* value) {
  (void)s;
  (void)value;
  unsupportedFunction((FMU_INSTANCE*)c, "fmi2GetBooleanStatus", UNSUPPORTED_OTHER);
  return fmi2Error;
}

// *value is a string pointer that stays unset, so a host must test the returned status before
// dereferencing it.
FMI_ENTRY(fmi2GetStringStatus, (fmi2Component c, const fmi2StatusKind s, fmi2String* value), (c, s, value))
static fmi2Status fmi2GetStringStatusImpl(fmi2Component c, const fmi2StatusKind s, fmi2String* value) {
  (void)s;
  (void)value;
  unsupportedFunction((FMU_INSTANCE*)c, "fmi2GetStringStatus", UNSUPPORTED_OTHER);
  return fmi2Error;
}
