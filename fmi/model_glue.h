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
/* The name of the parameter a value reference names when that parameter is
 * fixed once the model is initialized: calculated parameters depend on it,
 * or it is calculated itself. Null for variables, aliases of variables and
 * tunable parameters. */
const char* fixedParameterName(FMU_INSTANCE* comp, const fmi2ValueReference vr);

#ifdef __cplusplus
}
#endif

#endif
