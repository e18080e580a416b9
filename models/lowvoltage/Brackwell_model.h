/* Configuration of the low-voltage unit, force-included into the unit's
 * FMI module.  Kept free of runtime includes so that it can be read before
 * anything else: only macros and the two entry points the FMI layer names
 * directly, declared on incomplete types. */
#ifndef BRACKWELL_MODEL_H
#define BRACKWELL_MODEL_H

#define MODEL_IDENTIFIER Brackwell
#define MODEL_IDENTIFIER_STRING "Brackwell"
/* Fixed when the model was generated; modelDescription.xml carries the same. */
#define MODEL_GUID "{e9320f46-8153-41dd-b06b-056409b27f29}"
/* Value references 0-129 exist (variables, parameters, aliases). */
#define MODEL_VR_BOUND 130
/* The equation systems this model sets up: nonlinear loops only. */
#define MODEL_HAS_NONLINEAR_SYSTEMS 1
#define MODEL_HAS_LINEAR_SYSTEMS 0

#define MODEL_SETUP_DATA_STRUC Brackwell_setupDataStruc
#define MODEL_CALLBACK_TABLE Brackwell_callback

#ifdef __cplusplus
extern "C" {
#endif

struct SIM_DATA;
struct THREAD_DATA;
struct MODEL_CALLBACKS;

void Brackwell_setupDataStruc(struct SIM_DATA* data, struct THREAD_DATA* threadData);
extern struct MODEL_CALLBACKS Brackwell_callback;

#ifdef __cplusplus
}
#endif

#endif
