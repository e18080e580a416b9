// What the host reads of a unit's modelDescription.xml.
#ifndef HOST_MODEL_DESCRIPTION_H
#define HOST_MODEL_DESCRIPTION_H

#include "fmi/fmi2_api.h"
#include "host/host_error.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// One variable of modelDescription.xml.
struct ScalarVariable {
  std::string name;
  fmi2ValueReference value_reference = 0;
  std::string type;  // "Real", "Integer", "Boolean", "String" or "Enumeration"
  std::string causality = "local";
  std::string variability = "continuous";
  std::string initial;
  std::string description;
  std::optional<double> start;  // numeric start, when given
  std::string start_text;       // start attribute as written
  bool has_start = false;
};

// What the host needs of modelDescription.xml.
struct ModelDescription {
  std::string fmi_version;
  std::string model_name;
  std::string guid;
  std::string model_exchange_identifier;  // empty when there is no ModelExchange element
  std::string cosimulation_identifier;    // empty when there is no CoSimulation element
  std::size_t number_of_event_indicators = 0;
  std::size_t number_of_continuous_states = 0;  // Unknowns under ModelStructure/Derivatives
  std::vector<std::string> log_categories;
  std::optional<double> default_start_time;
  std::optional<double> default_stop_time;
  std::optional<double> default_tolerance;
  std::optional<double> default_step_size;
  std::vector<ScalarVariable> variables;

  bool has_model_exchange() const { return !model_exchange_identifier.empty(); }
  bool has_cosimulation() const { return !cosimulation_identifier.empty(); }
  // The identifier of the library: both elements name the same one.
  const std::string& model_identifier() const {
    return cosimulation_identifier.empty() ? model_exchange_identifier : cosimulation_identifier;
  }
  const ScalarVariable* find(const std::string& name) const;
  std::vector<const ScalarVariable*> with_causality(const std::string& causality) const;
};

// Throws FmuHostError when the text is not a readable FMI 2.0 description.
ModelDescription parse_model_description(const std::string& xml_text);
ModelDescription read_model_description(const std::string& path);

#endif
