# The pattern compiler and the generator of the compiled pattern catalogue.
# gen_patterns is built from the compiler sources alone, so it does not
# depend on the catalogue it writes.
add_executable(gen_patterns
  ${CMAKE_SOURCE_DIR}/tools/patterns/gen_patterns.cpp
  ${CMAKE_SOURCE_DIR}/tools/lib/pattern_compiler.cpp
  ${CMAKE_SOURCE_DIR}/tools/lib/pattern_sources.cpp
  ${CMAKE_SOURCE_DIR}/tools/lib/latin9.cpp)
target_include_directories(gen_patterns PRIVATE
  ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/tools/lib)

# Rewrites lang/data/patterns_compiled.cpp in the source tree.
add_custom_target(regen_patterns
  COMMAND gen_patterns ${CMAKE_SOURCE_DIR}/lang/data/patterns_compiled.cpp
  COMMENT "Regenerating lang/data/patterns_compiled.cpp")
