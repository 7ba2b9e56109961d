# What `cmake --install` puts under the prefix, the pkg-config file, the
# example host, and where the tools look for their data (tools/lib/tool_paths.h).
include(GNUInstallDirs)
set(LUMI_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/voice_is_lumi)

# The tools find the installed data from their own folder, else this source tree.
file(RELATIVE_PATH LUMI_SHARE_FROM_BIN /x/${CMAKE_INSTALL_BINDIR} /x/${LUMI_SHARE_DIR})
target_compile_definitions(lumi_tools PRIVATE
  LUMI_TOOLS_SOURCE_DIR="${CMAKE_SOURCE_DIR}" LUMI_TOOLS_SHARE_FROM_BIN="${LUMI_SHARE_FROM_BIN}")

# The plug-in with its SONAME link and the development link, the public
# headers, the pkg-config file.
install(TARGETS voice_is_lumi LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
file(RELATIVE_PATH LUMI_PC_TO_PREFIX /x/${CMAKE_INSTALL_LIBDIR}/pkgconfig /x)
string(REGEX REPLACE "/$" "" LUMI_PC_TO_PREFIX "${LUMI_PC_TO_PREFIX}")
# Folders given as absolute paths stay absolute in the .pc file.
foreach(dir INCLUDEDIR LIBDIR DATADIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(LUMI_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(LUMI_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/cmake/voice_is_lumi.pc.in
               ${CMAKE_BINARY_DIR}/voice_is_lumi.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/voice_is_lumi.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The lumi tool, the data it reads by default, and the default voice when
# scripts/build_voice.sh has built it.
install(TARGETS lumi RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES
  ${CMAKE_SOURCE_DIR}/data/iceprondict/README.md
  ${CMAKE_SOURCE_DIR}/data/iceprondict/cc-by-4-0.txt
  ${CMAKE_SOURCE_DIR}/data/iceprondict/sampa_ipa_single.tsv
  ${CMAKE_SOURCE_DIR}/data/iceprondict/to_phones.tsv
  DESTINATION ${LUMI_SHARE_DIR}/data/iceprondict)
install(FILES ${CMAKE_SOURCE_DIR}/data/iceprondict/dictionaries/ice_pron_dict_standard_clear.csv
  DESTINATION ${LUMI_SHARE_DIR}/data/iceprondict/dictionaries)
install(DIRECTORY ${CMAKE_BINARY_DIR}/voice/ DESTINATION ${LUMI_SHARE_DIR}/voice OPTIONAL
  PATTERN ".*" EXCLUDE)

# The licence with the notices of the data the plug-in and tools carry, and
# the example host's source.
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/data/silk/NOTICE.txt
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/examples/example_host.c DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The example host, built against the public header only.
add_executable(example_host ${CMAKE_SOURCE_DIR}/examples/example_host.c)
target_include_directories(example_host PRIVATE ${CMAKE_SOURCE_DIR}/include)
target_link_libraries(example_host PRIVATE voice_is_lumi)
set_target_properties(example_host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
                                           C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
if(LUMI_FUZZ)
  # The instrumented plug-in calls the C++ parts of the sanitizer runtimes,
  # which only a C++ link brings into the program.
  set_target_properties(example_host PROPERTIES LINKER_LANGUAGE CXX)
endif()

# The install test installs this build into a temporary prefix and builds the
# example there with the C compiler and the flags of this build.
function(lumi_install_test_settings)
  if(TARGET tools_install_test)
    set(flags "")
    if(LUMI_SANITIZE OR LUMI_FUZZ)
      set(flags "-fsanitize=address,undefined")
    endif()
    target_compile_definitions(tools_install_test PRIVATE
      LUMI_C_COMPILER="${CMAKE_C_COMPILER}" LUMI_EXAMPLE_CFLAGS="${flags}"
      LUMI_INSTALL_LIBDIR="${CMAKE_INSTALL_LIBDIR}" LUMI_INSTALL_BINDIR="${CMAKE_INSTALL_BINDIR}"
      LUMI_SHARE_DIR="${LUMI_SHARE_DIR}" LUMI_CMAKE_COMMAND="${CMAKE_COMMAND}")
    add_dependencies(tools_install_test lumi voice_is_lumi example_host)
  endif()
endfunction()
cmake_language(DEFER CALL lumi_install_test_settings)
