/* The parts of the solvers' interface to the runtime that read the system
 * records themselves. */
#include "solvers/solver_interface.h"

#include "simulation/simulation_data.h"
#include "solvers/linearSystem.h"
#include "solvers/mixedSystem.h"
#include "solvers/nonlinearSystem.h"

// Takes the record sizes here, where the record types are complete, so the runtime can allocate
// the arrays without knowing their layout, and walks those arrays up to the counts in the model
// description.
size_t sizeOfNonlinearSystemRecord(void) { return sizeof(EQ_SYSTEM_NONLINEAR); }

size_t sizeOfLinearSystemRecord(void) { return sizeof(EQ_SYSTEM_LINEAR); }

size_t sizeOfMixedSystemRecord(void) { return sizeof(EQ_SYSTEM_MIXED); }

int anyNonlinearSystemHasHomotopy(SIM_DATA* data) {
  for (int32_t i = 0; i < data->model->numNonlinearSystems; ++i) {
    if (data->simulationInfo->nonlinearSystems[i].hasHomotopy) {
      return 1;
    }
  }
  return 0;
}

// Status 1 is the value for which takeSystemCheckResult returns 0, no failure. A count of 0 skips
// its loop, so that array is then not touched.
void markAllSystemsSolved(SIM_DATA* data) {
  const MODEL_DESCRIPTION* model = data->model;
  SIMULATION_STATE* info = data->simulationInfo;
  for (int32_t i = 0; i < model->numNonlinearSystems; ++i) {
    info->nonlinearSystems[i].status = 1;
  }
  for (int32_t i = 0; i < model->numLinearSystems; ++i) {
    info->linearSystems[i].status = 1;
  }
  for (int32_t i = 0; i < model->numMixedSystems; ++i) {
    info->mixedSystems[i].status = 1;
  }
}
