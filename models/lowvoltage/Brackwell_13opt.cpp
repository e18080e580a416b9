/* Optimisation entries: the model was generated without a goal function, so
 * each of them ends the current call with an error. */
#include <stddef.h>

#include "models/lowvoltage/Brackwell_internal.h"
#include "util/vnk_error.h"

extern "C" {

static const char noOptimization[] =
    "The model was not compiled with -g=Optivar and the corresponding goal function. "
    "The optimization solver cannot be used.";

int Brackwell_mayer(SIM_DATA* data, double** res, short* index) {
  (void)data;
  (void)res;
  (void)index;
  throwStreamPrint(NULL, "%s", noOptimization);
}

int Brackwell_lagrange(SIM_DATA* data, double** res, short* index) {
  (void)data;
  (void)res;
  (void)index;
  throwStreamPrint(NULL, "%s", noOptimization);
}

int Brackwell_pickUpBoundsForInputsInOptimization(SIM_DATA* data, double** res, short* index) {
  (void)data;
  (void)res;
  (void)index;
  throwStreamPrint(NULL, "%s", noOptimization);
}

int Brackwell_setInputData(SIM_DATA* data, double** res, short* index) {
  (void)data;
  (void)res;
  (void)index;
  throwStreamPrint(NULL, "%s", noOptimization);
}

int Brackwell_getTimeGrid(SIM_DATA* data, double** res, short* index) {
  (void)data;
  (void)res;
  (void)index;
  throwStreamPrint(NULL, "%s", noOptimization);
}

} /* extern "C" */
