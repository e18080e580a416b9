// The project's own FMI 2.0 host: loads a unit from an .fmu archive or an
// unpacked folder, supplies the callbacks (recording logger, counting
// allocator) and drives Model Exchange, Co-Simulation and coupled runs.
// Each concern has its own header; this one brings them all.
#ifndef HOST_FMU_HOST_H
#define HOST_FMU_HOST_H

#include "fmi/fmi2_api.h"
#include "host/archive.h"
#include "host/callbacks.h"
#include "host/coupled_run.h"
#include "host/csv_writer.h"
#include "host/host_error.h"
#include "host/instance.h"
#include "host/loading.h"
#include "host/model_description.h"
#include "host/single_run.h"
#include "host/time_grid.h"

#endif
