# The voice builder reads recordings with libsndfile and resamples with soxr.
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)
target_link_libraries(lumi_tools PUBLIC PkgConfig::SNDFILE PkgConfig::SOXR)
# The builder analyses and codes recordings on several threads.
find_package(Threads REQUIRED)
target_link_libraries(lumi_tools PUBLIC Threads::Threads)
