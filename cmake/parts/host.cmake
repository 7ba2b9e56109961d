# The reference host reads SSML with expat.
pkg_check_modules(EXPAT REQUIRED IMPORTED_TARGET expat)
target_link_libraries(lumi_host PUBLIC PkgConfig::EXPAT)

# The host's include boundary: a probe with the headers a host may use must
# compile, one with a plug-in internal must not (cmake/check_host_boundary.cmake).
if(LUMI_TESTS)
  foreach(probe records_only plugin_internal)
    add_library(host_boundary_${probe} OBJECT EXCLUDE_FROM_ALL
                ${CMAKE_SOURCE_DIR}/tests/host/boundary/${probe}.cpp)
    target_link_libraries(host_boundary_${probe} PRIVATE lumi_host)
  endforeach()
  add_test(NAME House.HostSeesOnlyThePublicAndRecordHeaders
           COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR}
                   -P ${CMAKE_SOURCE_DIR}/cmake/check_host_boundary.cmake)
endif()
