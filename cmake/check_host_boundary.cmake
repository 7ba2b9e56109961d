# Builds the two boundary probes of the reference host: one with the headers
# a host may use (must compile) and one that includes a plug-in internal
# (must fail, and for that include). Run by ctest with -DBUILD=<build dir>.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target host_boundary_records_only
                RESULT_VARIABLE ok OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT ok EQUAL 0)
  message(FATAL_ERROR "a host source with the public and record headers does not compile:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target host_boundary_plugin_internal
                RESULT_VARIABLE bad OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(bad EQUAL 0)
  message(FATAL_ERROR "a host source that includes lang/lexicon.h compiled")
endif()
if(NOT out MATCHES "lang/lexicon.h")
  message(FATAL_ERROR "the probe failed for another reason:\n${out}")
endif()
