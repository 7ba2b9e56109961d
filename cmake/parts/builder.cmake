# The voice builder reads recordings with libsndfile and resamples with soxr.
# Both are loaded when first used (tools/lib/lazy_libs.cpp): the tools take
# their headers only, so lumi starts without them and their codecs.
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)
target_include_directories(lumi_tools PUBLIC ${SNDFILE_INCLUDE_DIRS} ${SOXR_INCLUDE_DIRS})
target_link_libraries(lumi_tools PUBLIC ${CMAKE_DL_LIBS})
# The builder analyses and codes recordings on several threads.
find_package(Threads REQUIRED)
target_link_libraries(lumi_tools PUBLIC Threads::Threads)
