# Voice database tools: the Vorbis encoder used by the database writer.
#
# The writer encodes with libvorbis/libvorbisenc while the plug-in decodes
# with libvorbisidec, and the two export the same names for different
# records. The tools therefore link a copy of the static encoder libraries
# whose symbols carry a prefix (see tools/vorbisenc/prefix_symbols.sh); the
# header tools/vorbisenc/vorbisenc_prefixed.h maps the calls to it.
pkg_check_modules(LUMI_VORBISENC REQUIRED IMPORTED_TARGET vorbis vorbisenc ogg)
find_library(LUMI_LIBVORBIS_A NAMES libvorbis.a REQUIRED HINTS ${LUMI_VORBISENC_LIBRARY_DIRS})
find_library(LUMI_LIBVORBISENC_A NAMES libvorbisenc.a REQUIRED HINTS ${LUMI_VORBISENC_LIBRARY_DIRS})
find_program(LUMI_OBJCOPY NAMES objcopy REQUIRED)
find_program(LUMI_NM NAMES nm REQUIRED)

set(LUMI_VORBISENC_PREFIXED ${CMAKE_BINARY_DIR}/vorbisenc/liblumi_vorbisenc.a)
add_custom_command(
  OUTPUT ${LUMI_VORBISENC_PREFIXED}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/vorbisenc
  COMMAND sh ${CMAKE_SOURCE_DIR}/tools/vorbisenc/prefix_symbols.sh ${LUMI_VORBISENC_PREFIXED}
          ${LUMI_NM} ${LUMI_OBJCOPY} ${CMAKE_AR} ${LUMI_LIBVORBISENC_A} ${LUMI_LIBVORBIS_A}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/vorbisenc/prefix_symbols.sh ${LUMI_LIBVORBIS_A}
          ${LUMI_LIBVORBISENC_A}
  COMMENT "Prefixing the Vorbis encoder's symbols")
add_custom_target(lumi_vorbisenc_prefixed DEPENDS ${LUMI_VORBISENC_PREFIXED})
add_library(lumi_vorbisenc STATIC IMPORTED GLOBAL)
set_target_properties(lumi_vorbisenc PROPERTIES IMPORTED_LOCATION ${LUMI_VORBISENC_PREFIXED})
add_dependencies(lumi_vorbisenc lumi_vorbisenc_prefixed)
find_library(LUMI_LIBOGG NAMES ogg REQUIRED HINTS ${LUMI_VORBISENC_LIBRARY_DIRS})
find_library(LUMI_LIBM NAMES m)
target_link_libraries(lumi_tools PUBLIC lumi_vorbisenc ${LUMI_LIBOGG} ${LUMI_LIBM})
target_include_directories(lumi_tools PUBLIC ${LUMI_VORBISENC_INCLUDE_DIRS})
add_dependencies(lumi_tools lumi_vorbisenc_prefixed)

