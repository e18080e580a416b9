# add_fmu_package(<unit-target> <modelDescription.xml> <resources-dir> [IDENTIFIER <id>])
#
# After <unit-target> (a shared library) is built, assembles the unpacked
# unit <fmu-dir>/<id>/ with
#   modelDescription.xml
#   binaries/linux64/<id>.so
#   resources/...            (a copy of <resources-dir>, possibly empty)
#   documentation/licenses/  (the files of UNIT_LICENSE_FILES, when set)
# and zips it into <fmu-dir>/<id>.fmu. <fmu-dir> is FMU_OUTPUT_DIR when set,
# else <build>/fmu; <id> defaults to the target name. The folder is rebuilt
# from scratch each time, so files removed from the sources do not linger.
#
# Defines the target <id>_fmu (built by default) and the global properties
# FMU_DIR_<id> and FMU_ARCHIVE_<id>.
#
# The same file, run with `cmake -P`, is the assembly step itself.

if(CMAKE_SCRIPT_MODE_FILE)
  # Script mode: -DUNIT_DIR -DARCHIVE -DMODEL_DESCRIPTION -DLIBRARY -DID -DRESOURCES
  # [-DLICENSES=<file>|<file>...]
  file(REMOVE_RECURSE ${UNIT_DIR})
  file(REMOVE ${ARCHIVE})
  file(MAKE_DIRECTORY ${UNIT_DIR}/binaries/linux64 ${UNIT_DIR}/resources)
  configure_file(${MODEL_DESCRIPTION} ${UNIT_DIR}/modelDescription.xml COPYONLY)
  configure_file(${LIBRARY} ${UNIT_DIR}/binaries/linux64/${ID}.so COPYONLY)
  if(IS_DIRECTORY ${RESOURCES})
    file(GLOB resource_entries LIST_DIRECTORIES true ${RESOURCES}/*)
    if(resource_entries)
      file(COPY ${resource_entries} DESTINATION ${UNIT_DIR}/resources)
    endif()
  endif()
  set(entries modelDescription.xml binaries resources)
  if(LICENSES)
    string(REPLACE "|" ";" license_files "${LICENSES}")
    file(MAKE_DIRECTORY ${UNIT_DIR}/documentation/licenses)
    file(COPY ${license_files} DESTINATION ${UNIT_DIR}/documentation/licenses)
    list(APPEND entries documentation)
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E tar cf ${ARCHIVE} --format=zip ${entries}
    WORKING_DIRECTORY ${UNIT_DIR}
    RESULT_VARIABLE zip_result)
  if(NOT zip_result EQUAL 0)
    message(FATAL_ERROR "Could not write ${ARCHIVE}")
  endif()
  return()
endif()

function(add_fmu_package unit_target model_description resources_dir)
  cmake_parse_arguments(PARSE_ARGV 3 FMU "" "IDENTIFIER" "")
  set(id ${unit_target})
  if(FMU_IDENTIFIER)
    set(id ${FMU_IDENTIFIER})
  endif()
  if(DEFINED FMU_OUTPUT_DIR)
    set(out_dir ${FMU_OUTPUT_DIR})
  else()
    set(out_dir ${CMAKE_BINARY_DIR}/fmu)
  endif()
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
  set(unit_dir ${out_dir}/${id})
  set(archive ${out_dir}/${id}.fmu)

  string(REPLACE ";" "|" licenses "${UNIT_LICENSE_FILES}")
  set(resource_files "")
  if(IS_DIRECTORY ${resources_dir})
    file(GLOB_RECURSE resource_files CONFIGURE_DEPENDS ${resources_dir}/*)
  endif()

  add_custom_command(
    OUTPUT ${archive}
    COMMAND ${CMAKE_COMMAND} -DUNIT_DIR=${unit_dir} -DARCHIVE=${archive} -DMODEL_DESCRIPTION=${model_description}
            -DLIBRARY=$<TARGET_FILE:${unit_target}> -DID=${id} -DRESOURCES=${resources_dir}
            -DLICENSES=${licenses} -P ${script}
    DEPENDS ${unit_target} ${model_description} ${resource_files} ${UNIT_LICENSE_FILES} ${script}
    COMMENT "Packaging ${id}.fmu"
    VERBATIM)
  add_custom_target(${id}_fmu ALL DEPENDS ${archive})
  set_property(GLOBAL PROPERTY FMU_DIR_${id} ${unit_dir})
  set_property(GLOBAL PROPERTY FMU_ARCHIVE_${id} ${archive})
endfunction()
