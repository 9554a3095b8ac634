# The graphics library's fonts, compiled into kv_platform from Debian's font packages:
#   - the 8 x 8 bitmap font Lat15-VGA8 (console-setup-linux, public domain),
#   - the stroked font Hershey Roman Triplex (hershey-fonts-data; its acknowledgement travels
#     with the program, see the README).
# tools/fontgen turns them into a generated source file in the build directory.

find_file(KV_BITMAP_FONT NAMES Lat15-VGA8.psf.gz Lat15-VGA8.psf
  PATHS /usr/share/consolefonts NO_DEFAULT_PATH
  DOC "The 8 x 8 PC screen font (Debian package console-setup-linux)")
if(NOT KV_BITMAP_FONT)
  message(FATAL_ERROR
    "The 8 x 8 font /usr/share/consolefonts/Lat15-VGA8.psf.gz is missing. Install the Debian "
    "package console-setup-linux (sudo apt-get install console-setup-linux, or run "
    "tools/install-deps.sh), or point -DKV_BITMAP_FONT=... at the file.")
endif()

find_file(KV_STROKED_FONT NAMES rowmant.jhf
  PATHS /usr/share/hershey-fonts NO_DEFAULT_PATH
  DOC "Hershey Roman Triplex in JHF form (Debian package hershey-fonts-data)")
if(NOT KV_STROKED_FONT)
  message(FATAL_ERROR
    "The stroked font /usr/share/hershey-fonts/rowmant.jhf is missing. Install the Debian "
    "package hershey-fonts-data (sudo apt-get install hershey-fonts-data, or run "
    "tools/install-deps.sh), or point -DKV_STROKED_FONT=... at the file.")
endif()

add_executable(kv_fontgen tools/fontgen/fontgen.cpp)
target_include_directories(kv_fontgen PRIVATE src)

set(KV_FONT_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${KV_FONT_DIR})
if(KV_BITMAP_FONT MATCHES "\\.gz$")
  find_program(KV_GZIP gzip REQUIRED)
  set(KV_BITMAP_PSF ${KV_FONT_DIR}/bitmap_font.psf)
  add_custom_command(OUTPUT ${KV_BITMAP_PSF}
    COMMAND ${KV_GZIP} -dc ${KV_BITMAP_FONT} > ${KV_BITMAP_PSF}
    DEPENDS ${KV_BITMAP_FONT}
    COMMENT "Decompressing the bitmap font"
    VERBATIM)
else()
  set(KV_BITMAP_PSF ${KV_BITMAP_FONT})
endif()

add_custom_command(OUTPUT ${KV_FONT_DIR}/font_data.cpp
  COMMAND kv_fontgen ${KV_BITMAP_PSF} ${KV_STROKED_FONT} ${KV_FONT_DIR}/font_data.cpp
  DEPENDS kv_fontgen ${KV_BITMAP_PSF} ${KV_STROKED_FONT}
  COMMENT "Generating the fonts of the graphics library"
  VERBATIM)
target_sources(kv_platform PRIVATE ${KV_FONT_DIR}/font_data.cpp)

# The generator's own tests run it on broken files; they find it through KV_FONTGEN. The
# test target is defined later in the top-level file, hence the deferred call.
function(kv_fonts_connect_tests)
  if(TARGET kestrovar_tests)
    target_compile_definitions(kestrovar_tests PRIVATE KV_FONTGEN="$<TARGET_FILE:kv_fontgen>"
      KV_STROKED_FONT_FILE="${KV_STROKED_FONT}" KV_BITMAP_PSF_FILE="${KV_BITMAP_PSF}")
    add_dependencies(kestrovar_tests kv_fontgen)
  endif()
endfunction()
cmake_language(DEFER CALL kv_fonts_connect_tests)
