# The units this project builds and ships. The build, the tests and the
# benchmarks take them from here; nothing else names them all.
#
#   vnk_unit(<model identifier> <model folder under models/>)
#
# The model folder holds the model's generated sources, <id>_model.h,
# modelDescription.xml and resources/ (with <id>_info.json); the unit's
# value-reference glue is fmi/<id>_glue.cpp. models/README.md says what a
# model provides. Sets VNK_UNITS (the identifiers, in the order given) and
# VNK_UNIT_DIR_<id> (the model folder).
macro(vnk_unit id folder)
  if(${id} IN_LIST VNK_UNITS)
    message(FATAL_ERROR "The unit ${id} is listed twice")
  endif()
  list(APPEND VNK_UNITS ${id})
  set(VNK_UNIT_DIR_${id} ${PROJECT_SOURCE_DIR}/models/${folder})
endmacro()

set(VNK_UNITS "")
vnk_unit(Brackwell lowvoltage)
vnk_unit(Quenmoor mediumvoltage)

# The two halves of the network, in the order the coupled reference table
# and the benchmarks take them (run-network.sh couples the same two): the
# low-voltage half (interface voltage in, current out) first.
set(VNK_NETWORK_UNITS Brackwell Quenmoor)
