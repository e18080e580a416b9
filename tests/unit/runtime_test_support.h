// Helpers for the tests of the runtime's internals: run code that may leave
// by longjmp and tell which recovery point it reached; run code that ends
// the process in a child and collect its output; the linked simulation
// records the solver tests build their systems on.
#ifndef TESTS_UNIT_RUNTIME_TEST_SUPPORT_H
#define TESTS_UNIT_RUNTIME_TEST_SUPPORT_H

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <string>
#include <type_traits>

#include "simulation/options.h"
#include "simulation/simulation_data.h"
#include "solvers/nonlinearSystem.h"
#include "util/thread_data.h"
#include "util/vnk_error.h"
#include "util/vnk_init.h"

namespace runtime_test {

// One thread data for the tests of a process, with the slot key created.
inline THREAD_DATA* testThreadData() {
  static THREAD_DATA* td = [] {
    qrl_init_nogc();
    return static_cast<THREAD_DATA*>(calloc(1, sizeof(THREAD_DATA)));
  }();
  return td;
}

// Runs body(arg) with testThreadData() current and one recovery point in
// both targets; 1 when it threw (the text is in lastError()). Plain C frame:
// nothing with a destructor lives across the jump.
inline int runGuarded(void (*body)(void*), void* arg) {
  THREAD_DATA* td = testThreadData();
  THREAD_DATA* previous = qrl_get_thread_data();
  qrl_set_thread_data(td);
  jmp_buf here;
  jmp_buf* savedJumper = td->qrl_jumper;
  jmp_buf* savedSimulation = td->simulationJumpBuffer;
  td->qrl_jumper = &here;
  td->simulationJumpBuffer = &here;
  td->lastErrorMessage[0] = '\0';
  volatile int threw = 0;
  if (setjmp(here) == 0) {
    body(arg);
  } else {
    threw = 1;
  }
  td->qrl_jumper = savedJumper;
  td->simulationJumpBuffer = savedSimulation;
  qrl_set_thread_data(previous);
  return threw;
}

inline std::string lastError() { return testThreadData()->lastErrorMessage; }

// The records every solver test links into one simulation. A test derives
// its world from it and adds its systems and Jacobians. Kept trivial: the
// worlds are calloc'ed, and longjmps cross the frames that use them.
struct SimulationFixture {
  SIM_DATA data;
  MODEL_DESCRIPTION model;
  SIMULATION_STATE info;
  MODEL_CALLBACKS callbacks;
  TIME_POINT_DATA points[3];
  TIME_POINT_DATA* pointPtrs[3];
  THREAD_DATA td;
};

// Points the simulation data of a zeroed fixture at its records.
inline void linkSimulationFixture(SimulationFixture* f) {
  f->data.model = &f->model;
  f->data.simulationInfo = &f->info;
  f->data.callbacks = &f->callbacks;
  for (int i = 0; i < 3; ++i) {
    f->pointPtrs[i] = &f->points[i];
  }
  f->data.timePoints = f->pointPtrs;
}

// A zeroed, linked world; released with freeSimulationFixture.
template <class World>
World* newSimulationFixture() {
  static_assert(std::is_base_of<SimulationFixture, World>::value, "a world derives from SimulationFixture");
  static_assert(std::is_trivially_destructible<World>::value, "longjmps cross the frames that hold a world");
  World* w = static_cast<World*>(calloc(1, sizeof(World)));
  if (w == NULL) abort();
  linkSimulationFixture(w);
  return w;
}

// The same nominal value and bounds for each of the size iteration variables
// of a test system.
inline void setUniformAttributes(long size, double* nominal, double* minimum, double* maximum, double nominalValue,
                                 double lower, double upper) {
  for (long i = 0; i < size; ++i) {
    nominal[i] = nominalValue;
    minimum[i] = lower;
    maximum[i] = upper;
  }
}

// The settings the nonlinear-system tests start from: the homotopy solver
// with its default linear method in an algebraic evaluation, step size 0.25,
// lambda 1, the global homotopy mode, and the fixture's own records for
// the given number of systems and Jacobians.
inline void setNonlinearSolverDefaults(SimulationFixture* f, int systems, EQ_SYSTEM_NONLINEAR* records,
                                       JACOBIAN_DATA* jacobians) {
  f->model.numNonlinearSystems = systems;
  f->model.numJacobians = systems;
  f->info.nonlinearMethod = NLS_HOMOTOPY;
  f->info.nlsLinearMethod = NLS_LS_DEFAULT;
  f->info.evalContext = EVAL_CTX_ALGEBRAIC;
  f->info.stepSize = 0.25;
  f->info.homotopyLambda = 1.0;
  f->info.jacobians = jacobians;
  f->info.nonlinearSystems = records;
  f->callbacks.initHomotopyMode = 1;
}

// Makes the fixture's thread data the current one, in the given stage.
inline void enterSimulationFixture(SimulationFixture* f, ERROR_STAGE stage) {
  f->td.errorStage = stage;
  qrl_init_nogc();
  qrl_set_thread_data(&f->td);
}

template <class World>
void freeSimulationFixture(World* w) {
  qrl_set_thread_data(NULL);
  free(w);
}

// Runs body() with one recovery point in td->simulationJumpBuffer, cleared
// again afterwards; 1 when a thrown error ended it. body is a function or a
// lambda holding nothing with a destructor: the jump crosses its frame.
template <class Body>
int throwsIn(THREAD_DATA* td, Body body) {
  jmp_buf recovery;
  volatile int thrown = 0;
  td->simulationJumpBuffer = &recovery;
  if (setjmp(recovery) == 0) {
    body();
  } else {
    thrown = 1;
  }
  td->simulationJumpBuffer = NULL;
  return thrown;
}

template <class T>
struct NotDeduced {
  typedef T type;
};

// The same for a world: body(w) with the recovery point in w->td. The body
// may be a lambda without captures.
template <class World>
int throwsIn(World* w, void (*body)(typename NotDeduced<World>::type*)) {
  return throwsIn(&w->td, [w, body] { body(w); });
}

enum Reached { REACHED_QRL_JUMPER, REACHED_GLOBAL, REACHED_SIMULATION, RETURNED };

enum TargetMask : unsigned { SET_NONE = 0, SET_QRL = 1, SET_GLOBAL = 2, SET_SIMULATION = 4, SET_ALL = 7 };

inline const char* reached_name(Reached r) {
  switch (r) {
    case REACHED_QRL_JUMPER:
      return "qrl_jumper";
    case REACHED_GLOBAL:
      return "globalJumpBuffer";
    case REACHED_SIMULATION:
      return "simulationJumpBuffer";
    default:
      return "returned";
  }
}

// Points the selected recovery points of td at local jump buffers, runs
// action(arg) and reports where control came back. The buffers are cleared
// again before returning. C-style on purpose: a longjmp crosses this frame.
inline Reached run_guarded(THREAD_DATA* td, unsigned mask, void (*action)(void*), void* arg) {
  jmp_buf qrl, global, simulation;
  volatile Reached reached = RETURNED;
  td->qrl_jumper = (mask & SET_QRL) ? &qrl : NULL;
  td->globalJumpBuffer = (mask & SET_GLOBAL) ? &global : NULL;
  td->simulationJumpBuffer = (mask & SET_SIMULATION) ? &simulation : NULL;
  if (setjmp(qrl) != 0) {
    reached = REACHED_QRL_JUMPER;
  } else if (setjmp(global) != 0) {
    reached = REACHED_GLOBAL;
  } else if (setjmp(simulation) != 0) {
    reached = REACHED_SIMULATION;
  } else {
    action(arg);
  }
  td->qrl_jumper = NULL;
  td->globalJumpBuffer = NULL;
  td->simulationJumpBuffer = NULL;
  return reached;
}

struct ChildResult {
  std::string out;
  std::string err;
  int status = 0;
  bool aborted() const { return WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT; }
  int exit_code() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
};

inline std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, (size_t)n);
  return text;
}

// Runs action(arg) in a forked child with standard output and error piped
// back; the child exits 0 if the action returns.
inline ChildResult run_in_child(void (*action)(void*), void* arg) {
  int out[2], err[2];
  ChildResult result;
  if (pipe(out) != 0 || pipe(err) != 0) {
    result.status = -1;
    return result;
  }
  fflush(NULL);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    action(arg);
    fflush(NULL);
    _exit(0);
  }
  close(out[1]);
  close(err[1]);
  result.out = read_all(out[0]);
  result.err = read_all(err[0]);
  close(out[0]);
  close(err[0]);
  waitpid(pid, &result.status, 0);
  return result;
}

// LC_NUMERIC switched to a locale whose decimal point is a comma for the
// lifetime of the object, and back to the one before; active() tells
// whether such a locale is installed. A locale counts only when strtod
// really reads "1,5" as 1.5 in it.
class DecimalCommaLocale {
 public:
  DecimalCommaLocale() {
    const char* current = setlocale(LC_NUMERIC, nullptr);
    saved_ = current != nullptr ? current : "C";
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"}) {
      if (setlocale(LC_NUMERIC, name) != nullptr && strtod("1,5", nullptr) == 1.5) {
        name_ = name;
        return;
      }
    }
    setlocale(LC_NUMERIC, saved_.c_str());
  }
  ~DecimalCommaLocale() { setlocale(LC_NUMERIC, saved_.c_str()); }
  DecimalCommaLocale(const DecimalCommaLocale&) = delete;
  DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;
  bool active() const { return !name_.empty(); }
  const std::string& name() const { return name_; }

 private:
  std::string saved_;
  std::string name_;
};

// In CI (the environment variable CI set and not empty) a missing locale
// fails the test; elsewhere it skips it, saying why. Either way the test
// never passes without having read numbers in a decimal-comma locale.
#define REQUIRE_DECIMAL_COMMA_LOCALE(locale)                                                        \
  runtime_test::DecimalCommaLocale locale;                                                          \
  if (!locale.active()) {                                                                           \
    const char* ci = getenv("CI");                                                                  \
    if (ci != nullptr && ci[0] != '\0') {                                                           \
      FAIL() << "no locale with a decimal comma is installed (de_DE.UTF-8 or fr_FR.UTF-8); CI "     \
                "generates one with localedef";                                                     \
    }                                                                                               \
    GTEST_SKIP() << "no locale with a decimal comma is installed (de_DE.UTF-8 or fr_FR.UTF-8): "    \
                    "generate one, e.g. localedef -i de_DE -f UTF-8 de_DE.UTF-8, to run this test"; \
  }

// Switches every stream off and clears the indentation state.
inline void reset_log_state() {
  for (int i = 0; i < SIM_LOG_MAX; ++i) {
    useStream[i] = 0;
    level[i] = 0;
    lastType[i] = 0;
  }
  lastStream = 0;
  showAllWarnings = 0;
  streamsActive = 1;
}

}  // namespace runtime_test

#endif
