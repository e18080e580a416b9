/*
 * Turns a path into an FmuHost that can create instances. load_unit settles the unit's folder,
 * reads the description there, derives the library path from it, opens the library and resolves
 * its functions, each step needing the one before. A failing step throws, and the half-built
 * host's destructor then closes and removes what was already acquired.
 */
#include "host/loading.h"

#include "host/host_error.h"

#include <dlfcn.h>

#include <cctype>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::string file_uri_from_path(const std::string& absolute_path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : absolute_path) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 0x0F];
    }
  }
  return uri;
}

// The library goes before its folder (the temporary folder member).
FmuHost::~FmuHost() {
  // The handle is null when loading failed before or in dlopen. Instances must be freed earlier,
  // as their code goes away here.
  if (handle_ != nullptr) dlclose(handle_);
}

fmi2Component FmuHost::instantiate(const std::string& instance_name, fmi2Type type, bool logging_on,
                                   CallbackContext* context) const {
  CallbackContext* c = context ? context : context_.get();
  std::string uri = resource_uri();
  return functions_.fmi2Instantiate(instance_name.c_str(), type, model_.guid.c_str(), uri.c_str(), c->callbacks(),
                                    fmi2False, logging_on ? fmi2True : fmi2False);
}

std::unique_ptr<FmuHost> load_unit(const std::string& path, const LoadOptions& options) {
  // make_unique cannot reach the private constructor; this friend function can.
  std::unique_ptr<FmuHost> host(new FmuHost());
  host->context_ = std::make_unique<CallbackContext>(options.echo_log);

  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  if (ec || !fs::exists(status)) throw FmuHostError("no such unit: " + path);
  if (fs::is_directory(status)) {
    // The file URI needs an absolute path. From /w, "units/./a/" becomes "/w/units/a/", and the
    // loop below drops the trailing slash.
    host->unit_dir_ = fs::absolute(path, ec).lexically_normal().string();
    if (ec) throw FmuHostError("cannot resolve " + path + ": " + ec.message());
    while (host->unit_dir_.size() > 1 && host->unit_dir_.back() == '/') host->unit_dir_.pop_back();
  } else {
    // The host owns the folder before extraction starts, so a failed extraction still removes it.
    host->temporary_folder_ = std::make_unique<TemporaryFolder>();
    host->unit_dir_ = host->temporary_folder_->path();
    extract_archive(path, host->unit_dir_, options.extraction_limits);
  }

  std::string description = host->unit_dir_ + "/modelDescription.xml";
  if (!fs::is_regular_file(description, ec))
    throw FmuHostError("not a unit: " + path + " holds no modelDescription.xml");
  host->model_ = read_model_description(description);
  const ModelDescription& model = host->model_;
  if (!model.has_model_exchange() && !model.has_cosimulation())
    throw FmuHostError("modelDescription.xml of " + path + " declares neither ModelExchange nor CoSimulation");
  // Only one library is opened for both modes, so the two identifiers must agree.
  if (model.has_model_exchange() && model.has_cosimulation() &&
      model.model_exchange_identifier != model.cosimulation_identifier)
    throw FmuHostError("modelDescription.xml of " + path +
                       ": ModelExchange and CoSimulation name different libraries (" + model.model_exchange_identifier +
                       ", " + model.cosimulation_identifier + ")");

  host->library_path_ = host->unit_dir_ + "/binaries/linux64/" + model.model_identifier() + ".so";
  host->resources_dir_ = host->unit_dir_ + "/resources";
  if (!fs::is_regular_file(host->library_path_, ec))
    throw FmuHostError("unit " + path + " has no library binaries/linux64/" + model.model_identifier() + ".so");

  dlerror();
  // RTLD_NOW makes an unresolved symbol fail here, with a message, instead of at a call during the
  // run.
  host->handle_ = dlopen(host->library_path_.c_str(), RTLD_NOW | (options.global_symbols ? RTLD_GLOBAL : RTLD_LOCAL));
  if (host->handle_ == nullptr) {
    const char* why = dlerror();
    throw FmuHostError("cannot load " + host->library_path_ + ": " + (why ? why : "unknown error"));
  }

  std::string missing;
  Fmi2Functions& f = host->functions_;
#define FMU_HOST_RESOLVE(name)                                         \
  f.name = reinterpret_cast<name##TYPE*>(dlsym(host->handle_, #name)); \
  if (f.name == nullptr) missing += std::string(missing.empty() ? "" : ", ") + #name;
  // Missing names are gathered and reported together. A unit must export the whole set, even the
  // functions of a mode it does not declare.
  FMI2_FOR_EACH_FUNCTION(FMU_HOST_RESOLVE)
#undef FMU_HOST_RESOLVE
  if (!missing.empty()) throw FmuHostError(host->library_path_ + " does not export " + missing);
  return host;
}
