/* Optimisation entries of the medium-voltage model: the model has no goal
 * function, so each one ends the current call with an error. */
#include <stddef.h>

#include "models/mediumvoltage/Quenmoor_internal.h"
#include "util/vnk_error.h"

extern "C" {

#define QUENMOOR_NO_OPTIMIZATION                                                                          \
  (void)data, (void)res, (void)index;                                                                     \
  throwStreamPrint(NULL,                                                                                  \
                   "The model was not compiled with -g=Optivar and the corresponding goal function. The " \
                   "optimization solver cannot be used.")

int Quenmoor_mayer(SIM_DATA* data, double** res, short* index) { QUENMOOR_NO_OPTIMIZATION; }
int Quenmoor_lagrange(SIM_DATA* data, double** res, short* index) { QUENMOOR_NO_OPTIMIZATION; }
int Quenmoor_pickUpBoundsForInputsInOptimization(SIM_DATA* data, double** res, short* index) {
  QUENMOOR_NO_OPTIMIZATION;
}
int Quenmoor_setInputData(SIM_DATA* data, double** res, short* index) { QUENMOOR_NO_OPTIMIZATION; }
int Quenmoor_getTimeGrid(SIM_DATA* data, double** res, short* index) { QUENMOOR_NO_OPTIMIZATION; }

}  // extern "C"
