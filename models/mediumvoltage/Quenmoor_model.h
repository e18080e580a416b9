/* Configuration of the medium-voltage unit, force-included into the unit's
 * FMI module.  Kept free of runtime includes so that it can be read before
 * anything else: only macros and the two entry points the FMI layer names
 * directly, declared on incomplete types. */
#ifndef QUENMOOR_MODEL_H
#define QUENMOOR_MODEL_H

#define MODEL_IDENTIFIER Quenmoor
#define MODEL_IDENTIFIER_STRING "Quenmoor"
/* Fixed when the model was generated; modelDescription.xml carries the same. */
#define MODEL_GUID "{5b7c2d1e-93a4-4f6b-8e0d-c41a7f2e9b36}"
/* Value references 0-100 exist (variables, parameters, aliases). */
#define MODEL_VR_BOUND 101
/* The equation systems this model sets up: linear loops only. */
#define MODEL_HAS_NONLINEAR_SYSTEMS 0
#define MODEL_HAS_LINEAR_SYSTEMS 1

#define MODEL_SETUP_DATA_STRUC Quenmoor_setupDataStruc
#define MODEL_CALLBACK_TABLE Quenmoor_callback

#ifdef __cplusplus
extern "C" {
#endif

struct SIM_DATA;
struct THREAD_DATA;
struct MODEL_CALLBACKS;

void Quenmoor_setupDataStruc(struct SIM_DATA* data, struct THREAD_DATA* threadData);
extern struct MODEL_CALLBACKS Quenmoor_callback;

#ifdef __cplusplus
}
#endif

#endif
