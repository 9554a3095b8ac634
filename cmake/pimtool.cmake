# pimtool, the game's default pictures, and the data trailer appended to kestrovar.
#
#   kv_pimtool   the tool's code as a library (the tests call it directly)
#   pimtool      the command-line tool: PNG <-> image-list files, info, trailer, append
#   kv_artgen    draws the default pictures (data/artgen.cpp) as PNG files
#
# The build draws the pictures into ${KV_ART_DIR}, packs them into the six trailer blocks,
# chains the blocks into one trailer and appends it to kestrovar after every link. Never strip
# kestrovar afterwards: the trailer is part of the program.

add_library(kv_pimtool STATIC
  tools/pimtool/pim.cpp tools/pimtool/picture.cpp tools/pimtool/png_io.cpp
  tools/pimtool/trailer.cpp tools/pimtool/cli.cpp)
target_include_directories(kv_pimtool PUBLIC tools)
target_link_libraries(kv_pimtool PUBLIC kv_pim_format PNG::PNG)

add_executable(pimtool tools/pimtool/main.cpp)
target_link_libraries(pimtool PRIVATE kv_pimtool)

add_executable(kv_artgen data/artgen.cpp)
target_link_libraries(kv_artgen PRIVATE kv_pimtool)

set(KV_ART_DIR ${CMAKE_CURRENT_BINARY_DIR}/data)
set(KV_ART_TARGETS lighthouse hospital radar power_station factory city)
set(KV_ART_VEHICLES bomber transport fighter gunship)
set(KV_ART_PICTURES opening battlefield unused emblem ${KV_ART_TARGETS})
# The application icon, the emblem at these sizes (installed by cmake/install.cmake).
set(KV_ICON_SIZES 16 24 32 48 64 128 256)
foreach(size IN LISTS KV_ICON_SIZES)
  list(APPEND KV_ART_PICTURES icon_${size})
endforeach()
foreach(v IN LISTS KV_ART_VEHICLES)
  list(APPEND KV_ART_PICTURES ltr_${v} rtl_${v})
endforeach()
list(TRANSFORM KV_ART_PICTURES PREPEND ${KV_ART_DIR}/)
list(TRANSFORM KV_ART_PICTURES APPEND .png)
set(KV_LOGO_HEADER ${KV_ART_DIR}/logo_image.h)

add_custom_command(OUTPUT ${KV_ART_PICTURES} ${KV_LOGO_HEADER}
  COMMAND kv_artgen ${KV_ART_DIR}
  DEPENDS kv_artgen
  COMMENT "Drawing the default pictures"
  VERBATIM)

# The six blocks, in trailer order.
function(kv_pack_block output type)
  set(inputs ${ARGN})
  list(TRANSFORM inputs PREPEND ${KV_ART_DIR}/)
  list(TRANSFORM inputs APPEND .png)
  add_custom_command(OUTPUT ${KV_ART_DIR}/${output}
    COMMAND pimtool pack --type ${type} ${KV_ART_DIR}/${output} ${inputs}
    DEPENDS pimtool ${inputs}
    COMMENT "Packing ${output}"
    VERBATIM)
endfunction()
set(KV_LTR ${KV_ART_VEHICLES})
list(TRANSFORM KV_LTR PREPEND ltr_)
set(KV_RTL ${KV_ART_VEHICLES})
list(TRANSFORM KV_RTL PREPEND rtl_)
kv_pack_block(UNUSED.PIM pim unused)
kv_pack_block(DEFAULT.LTR ltr ${KV_LTR})
kv_pack_block(DEFAULT.RTL rtl ${KV_RTL})
kv_pack_block(DEFAULT.AST ast ${KV_ART_TARGETS})
kv_pack_block(BATTLE.BKG bkg battlefield)
kv_pack_block(OPENING.BKG bkg opening)
set(KV_BLOCKS UNUSED.PIM DEFAULT.LTR DEFAULT.RTL DEFAULT.AST BATTLE.BKG OPENING.BKG)
list(TRANSFORM KV_BLOCKS PREPEND ${KV_ART_DIR}/)

set(KV_TRAILER ${KV_ART_DIR}/trailer.bin)
add_custom_command(OUTPUT ${KV_TRAILER}
  COMMAND pimtool trailer ${KV_TRAILER} ${KV_BLOCKS}
  DEPENDS pimtool ${KV_BLOCKS}
  COMMENT "Chaining the data trailer"
  VERBATIM)
add_custom_target(kv_trailer DEPENDS ${KV_TRAILER})
# The icons come from the same drawing step as the trailer's pictures; running it once is
# enough.
add_custom_target(kv_icons ALL DEPENDS ${KV_ART_PICTURES})
add_dependencies(kv_icons kv_trailer)

# kestrovar re-links when the trailer changes, and every link appends it once (pimtool append
# replaces a trailer already at the end of the file, so a repeated step cannot stack two).
add_dependencies(kestrovar kv_trailer)
set_property(TARGET kestrovar APPEND PROPERTY LINK_DEPENDS ${KV_TRAILER})
add_custom_command(TARGET kestrovar POST_BUILD
  COMMAND pimtool append $<TARGET_FILE:kestrovar> ${KV_TRAILER}
  COMMENT "Appending the data trailer to kestrovar"
  VERBATIM)

# The emblem is compiled into the game: ${KV_LOGO_HEADER} holds it in the graphics library's
# get-image format (include "logo_image.h").
target_sources(kv_game PRIVATE ${KV_LOGO_HEADER})
target_include_directories(kv_game PRIVATE ${KV_ART_DIR})

# The tests call the tool's code, run the tool, and look at the pictures; the test target is
# defined later in the top-level file, hence the deferred call.
function(kv_pimtool_connect_tests)
  if(TARGET kestrovar_tests)
    target_link_libraries(kestrovar_tests PRIVATE kv_pimtool)
    target_compile_definitions(kestrovar_tests PRIVATE KV_PIMTOOL="$<TARGET_FILE:pimtool>"
      KV_ART_DIR="${KV_ART_DIR}")
    add_dependencies(kestrovar_tests pimtool kv_trailer)
  endif()
endfunction()
cmake_language(DEFER CALL kv_pimtool_connect_tests)
