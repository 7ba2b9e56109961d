# Prosody tools: the espeak-ng renderer in the tool library, and the trainer
# of the built-in duration tree.
pkg_check_modules(ESPEAK_NG REQUIRED IMPORTED_TARGET espeak-ng)
target_link_libraries(lumi_tools PUBLIC PkgConfig::ESPEAK_NG)
