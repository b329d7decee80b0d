# quorvel_script_resources(TARGET RESOURCE name SCRIPTS resource=source.js ...): compresses each script
# with gzip at build time into "<resource>.bin" and compiles the results into TARGET as the Qt resources
# ":/scripts/<resource>.bin". Only the sources are kept in the repository; the .bin files live in the
# build tree.
set(QUORVEL_GZIP_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/QuorvelGzipFile.cmake)

function(quorvel_script_resources target)
  cmake_parse_arguments(ARG "" "RESOURCE" "SCRIPTS" ${ARGN})
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${ARG_RESOURCE})
  set(outputs)
  foreach(pair ${ARG_SCRIPTS})
    string(REPLACE "=" ";" parts ${pair})
    list(GET parts 0 name)
    list(GET parts 1 source)
    get_filename_component(source ${source} ABSOLUTE)
    set(output ${out_dir}/${name}.bin)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -DIN=${source} -DOUT=${output} -P ${QUORVEL_GZIP_SCRIPT}
      DEPENDS ${source} ${QUORVEL_GZIP_SCRIPT}
      COMMENT "Compressing script ${name}"
      VERBATIM)
    list(APPEND outputs ${output})
  endforeach()
  qt_add_resources(${target} ${ARG_RESOURCE} PREFIX "/scripts" BASE ${out_dir} FILES ${outputs})
endfunction()
