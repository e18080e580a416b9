// Loading a unit: from an .fmu archive (into a private temporary folder) or
// from an unpacked folder; its description, its library and the 44
// functions resolved from it.
//
// The host sees nothing of the runtime: it reaches a unit only through the
// 44 exported FMI functions, as any other host would.
#ifndef HOST_LOADING_H
#define HOST_LOADING_H

#include "fmi/fmi2_api.h"
#include "host/archive.h"
#include "host/callbacks.h"
#include "host/host_error.h"
#include "host/model_description.h"

#include <memory>
#include <string>

// "file://" URI of an absolute path, every byte outside the unreserved set
// and "/" percent-encoded.
std::string file_uri_from_path(const std::string& absolute_path);

// All 44 functions of a loaded unit.
struct Fmi2Functions {
#define FMU_HOST_FUNCTION_POINTER(name) name##TYPE* name = nullptr;
  FMI2_FOR_EACH_FUNCTION(FMU_HOST_FUNCTION_POINTER)
#undef FMU_HOST_FUNCTION_POINTER
};

struct LoadOptions {
  // RTLD_GLOBAL instead of RTLD_LOCAL: the unit's exports join the global
  // symbol scope, as some hosts load them.
  bool global_symbols = false;
  // Echo every message recorded in the host's own callback context to stderr.
  bool echo_log = false;
  // For archives.
  ExtractionLimits extraction_limits;
};

// One loaded unit: its folder (the archive's private copy, or the folder
// given), its description and its library with the resolved functions.
// Unloading closes the library and removes the private copy.
class FmuHost {
 public:
  ~FmuHost();
  FmuHost(const FmuHost&) = delete;
  FmuHost& operator=(const FmuHost&) = delete;

  const ModelDescription& model() const { return model_; }
  const Fmi2Functions& fmi() const { return functions_; }
  const std::string& unit_dir() const { return unit_dir_; }
  const std::string& library_path() const { return library_path_; }
  const std::string& resources_dir() const { return resources_dir_; }
  std::string resource_uri() const { return file_uri_from_path(resources_dir_); }
  bool from_archive() const { return temporary_folder_ != nullptr; }
  void* library_handle() const { return handle_; }
  // Messages and allocation counts of instances made without their own context.
  CallbackContext& context() const { return *context_; }

  // fmi2Instantiate with the unit's GUID and resource URI and the callbacks
  // of `context` (the host's own when null). Null when the unit refuses.
  fmi2Component instantiate(const std::string& instance_name, fmi2Type type, bool logging_on = false,
                            CallbackContext* context = nullptr) const;

 private:
  FmuHost() = default;
  friend std::unique_ptr<FmuHost> load_unit(const std::string& path, const LoadOptions& options);

  ModelDescription model_;
  Fmi2Functions functions_;
  std::string unit_dir_;
  std::string library_path_;
  std::string resources_dir_;
  std::unique_ptr<TemporaryFolder> temporary_folder_;  // set when unpacked from an archive
  void* handle_ = nullptr;
  std::unique_ptr<CallbackContext> context_;
};

// Loads a unit from an .fmu archive or from an unpacked folder (holding
// modelDescription.xml, binaries/linux64/<id>.so and resources/). Throws
// FmuHostError with a clear message on any failure.
std::unique_ptr<FmuHost> load_unit(const std::string& path, const LoadOptions& options = {});

#endif
