# Prosody tools: the espeak-ng renderer in the tool library, and the trainer
# of the built-in duration tree.
# espeak-ng is loaded when a renderer is first opened (tools/lib/lazy_libs.cpp).
pkg_check_modules(ESPEAK_NG REQUIRED IMPORTED_TARGET espeak-ng)
target_include_directories(lumi_tools PUBLIC ${ESPEAK_NG_INCLUDE_DIRS})

add_executable(train_zdur ${CMAKE_SOURCE_DIR}/tools/prosody/train_zdur.cpp)
target_link_libraries(train_zdur PRIVATE lumi_tools)
set_target_properties(train_zdur PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# Retrains the built-in duration tree into the source tree.
add_custom_target(regen_zdur_tree
  COMMAND train_zdur --source-dir ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/unitsel/data/zdur_tree.cpp
  COMMENT "Retraining unitsel/data/zdur_tree.cpp")
