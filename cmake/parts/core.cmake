# The public header must compile as C: a C source includes it and reports
# the record sizes it sees, which the build test compares with C++.
add_library(lumi_c_header_check STATIC ${CMAKE_SOURCE_DIR}/tests/core/public_header_check.c)
target_include_directories(lumi_c_header_check PRIVATE ${CMAKE_SOURCE_DIR}/include)
set_target_properties(lumi_c_header_check PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON
                                                     C_EXTENSIONS OFF)
target_compile_options(lumi_c_header_check PRIVATE -pedantic)

function(lumi_core_link_c_header_check)
  if(TARGET core_build_test)
    target_link_libraries(core_build_test PRIVATE lumi_c_header_check)
    add_dependencies(core_build_test voice_is_lumi)
  endif()
  if(TARGET tools_cli_options_test)
    add_dependencies(tools_cli_options_test lumi)
  endif()
endfunction()
cmake_language(DEFER CALL lumi_core_link_c_header_check)
