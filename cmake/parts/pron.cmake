# Pronunciation data tools: the lexicon compiler and the letter-to-sound
# trainer (docs/pronunciation.md). Their shared code is in tools/lib.
add_executable(lumi-lexicon-compiler ${CMAKE_SOURCE_DIR}/tools/pron/lexicon_compiler.cpp)
target_link_libraries(lumi-lexicon-compiler PRIVATE lumi_tools)
set_target_properties(lumi-lexicon-compiler PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

add_executable(lumi-lts-trainer ${CMAKE_SOURCE_DIR}/tools/pron/lts_trainer.cpp)
target_link_libraries(lumi-lts-trainer PRIVATE lumi_tools)
set_target_properties(lumi-lts-trainer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The compiler and the trainer work through the whole dictionary; keep them
# optimised in debug and sanitizer builds too, so the tests that rerun them
# stay quick.
set_source_files_properties(
  ${CMAKE_SOURCE_DIR}/tools/lib/lexicon_compile.cpp
  ${CMAKE_SOURCE_DIR}/tools/lib/lts_train.cpp
  ${CMAKE_SOURCE_DIR}/tools/lib/pron_dict.cpp
  TARGET_DIRECTORY lumi_tools
  PROPERTIES COMPILE_OPTIONS "-O2")

# The compound tables' learner and the held-out evaluation of word to
# segments (docs/pronunciation.md).
add_executable(lumi-compound-learner ${CMAKE_SOURCE_DIR}/tools/pron/compound_learner.cpp)
target_link_libraries(lumi-compound-learner PRIVATE lumi_tools)
set_target_properties(lumi-compound-learner PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

add_executable(lumi-pron-eval ${CMAKE_SOURCE_DIR}/tools/pron/pron_eval.cpp)
target_link_libraries(lumi-pron-eval PRIVATE lumi_tools)
set_target_properties(lumi-pron-eval PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
set_source_files_properties(
  ${CMAKE_SOURCE_DIR}/tools/lib/compound_learn.cpp
  TARGET_DIRECTORY lumi_tools
  PROPERTIES COMPILE_OPTIONS "-O2")
