/* The generated glue between a unit's FMI layer and its model's storage.
 * Each unit links exactly one model, so the names carry no prefix. */
#ifndef FMI_MODEL_GLUE_H
#define FMI_MODEL_GLUE_H

#include "fmi/fmu_instance.h"

#ifdef __cplusplus
extern "C" {
#endif

void setDefaultStartValues(FMU_INSTANCE* comp);
void setStartValues(FMU_INSTANCE* comp);
fmi2Real getReal(FMU_INSTANCE* comp, const fmi2ValueReference vr);
fmi2Status setReal(FMU_INSTANCE* comp, const fmi2ValueReference vr, const fmi2Real value);
extern const int realAliasIndexes[];
int mapInputReference2InputNumber(const fmi2ValueReference vr);
int mapOutputReference2OutputNumber(const fmi2ValueReference vr);

/* What a value reference names, with the causality, variability and initial
 * that modelDescription.xml declares for it; they decide when the host may
 * write it. */
typedef enum REAL_VARIABLE_KIND {
  REAL_INPUT,               /* input, continuous */
  REAL_OUTPUT,              /* output, continuous, calculated */
  REAL_LOCAL,               /* local, continuous, calculated */
  REAL_FIXED_PARAMETER,     /* parameter, fixed, exact */
  REAL_TUNABLE_PARAMETER,   /* parameter, tunable, exact */
  REAL_CALCULATED_PARAMETER /* calculatedParameter, fixed, calculated */
} REAL_VARIABLE_KIND;
/* The variable or parameter an alias names (whatever its sign); any other
 * reference below the bound names itself. */
fmi2ValueReference realAliasTarget(const fmi2ValueReference vr);
/* Kind and name of a variable or parameter (not of an alias: its target). */
REAL_VARIABLE_KIND realVariableKind(const fmi2ValueReference vr);
const char* realVariableName(FMU_INSTANCE* comp, const fmi2ValueReference vr);

#ifdef __cplusplus
}
#endif

#endif
