/* The model-information file: for every equation of the generated code its
 * number and the variables it defines, and the model's function names. The
 * solvers use the entries to name a system and its unknowns in messages.
 *
 * The reader accepts exactly the layout the generator writes (fixed keys in
 * a fixed order, other values skipped). The file is outside input: a
 * malformed file is reported with its name and position through the
 * thrown-error path (throwStreamPrint), never by ending the process. */
#ifndef SIMULATION_SIMULATION_INFO_JSON_H
#define SIMULATION_SIMULATION_INFO_JSON_H

#include <stddef.h>

#include "simulation/simulation_data.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Read and parse the file into the record (jsonText when the caller gave
 * one, else the file at jsonPath, or at the inputPath flag's value "/"
 * jsonPath). Without jsonText and jsonPath (no resources directory) it does
 * nothing. Tables of an earlier read are released first. Throws on a
 * missing, unreadable or malformed file; the tables built so far stay in
 * the record for modelInfoDeinit. */
void modelInfoInit(MODEL_INFO* modelInfo);

/* Release the tables, their name copies and jsonPath (nulling them). A
 * text the caller supplied in jsonText is not released. */
void modelInfoDeinit(MODEL_INFO* modelInfo);

/* Release only the tables and their name copies (nulling them); jsonPath
 * and jsonText stay. */
void modelInfoReleaseTables(MODEL_INFO* modelInfo);

/* Copy of entry i (0 <= i <= numEquations), reading the file first when
 * needed. Without a file to read, or for an index out of range, the entry
 * holds only its index. */
EQUATION_ENTRY modelInfoGetEquation(MODEL_INFO* modelInfo, size_t index);

/* Copy of function entry i (0 <= i < numFunctions); as above, an entry
 * with only its id when there is nothing to read or i is out of range. */
FUNCTION_ENTRY modelInfoGetFunction(MODEL_INFO* modelInfo, size_t index);

/* First entry whose profileBlockIndex is k; throws "Requested equation with
 * profiler index %ld, but we only have %ld such blocks" or "Requested
 * equation with profiler index %ld, but could not find it!". */
EQUATION_ENTRY modelInfoGetEquationIndexByProfileBlock(MODEL_INFO* modelInfo, size_t profileBlock);

#ifdef __cplusplus
}
#endif

#endif
