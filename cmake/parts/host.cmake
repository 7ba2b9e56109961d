# The reference host reads SSML with expat.
pkg_check_modules(EXPAT REQUIRED IMPORTED_TARGET expat)
target_link_libraries(lumi_host PUBLIC PkgConfig::EXPAT)
