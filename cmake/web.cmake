# The browser build (Emscripten): the emulated PC, the game's modules and the web host, as
# kestrovar.js + kestrovar.wasm beside index.html and kestrovar.dat (the data trailer).
#
# The build tools cannot run here, so a native build hands over what they make:
#   KV_NATIVE_DIR/generated/font_data.cpp   the graphics library's fonts (fontgen)
#   KV_NATIVE_DIR/data/logo_image.h         the emblem (artgen)
#   KV_NATIVE_DIR/data/trailer.bin          the six picture blocks (pimtool)
# tools/build-web.sh builds those natively first and then this.

set(KV_NATIVE_DIR "" CACHE PATH "A native build directory holding the build tools' outputs")
set(KV_WEB_OUTPUT ${CMAKE_CURRENT_BINARY_DIR} CACHE PATH "Where the page's files go")
foreach(f generated/font_data.cpp data/logo_image.h data/trailer.bin)
  if(NOT EXISTS "${KV_NATIVE_DIR}/${f}")
    message(FATAL_ERROR "The web build needs ${KV_NATIVE_DIR}/${f} from a native build "
      "(tools/build-web.sh makes it): set -DKV_NATIVE_DIR=...")
  endif()
endforeach()

# Small code: the page downloads it.
add_compile_options(-Oz)

file(GLOB_RECURSE KV_PLATFORM_SOURCES CONFIGURE_DEPENDS src/platform/*.cpp)
add_library(kv_platform STATIC ${KV_PLATFORM_SOURCES} ${KV_NATIVE_DIR}/generated/font_data.cpp)
target_include_directories(kv_platform PUBLIC src)

file(GLOB_RECURSE KV_GAME_SOURCES CONFIGURE_DEPENDS
  src/runtime/*.cpp src/input/*.cpp src/graphics/*.cpp src/ui/*.cpp
  src/battlefield/*.cpp src/game/*.cpp)
add_library(kv_game STATIC ${KV_GAME_SOURCES})
target_link_libraries(kv_game PUBLIC kv_platform)
target_include_directories(kv_game PRIVATE ${KV_NATIVE_DIR}/data)

# The web host and the pieces of the other hosts it shares (no streams, no SDL, no libpng):
# a script runs on the headless host's virtual clock, the page showing it.
file(GLOB KV_WEB_SOURCES CONFIGURE_DEPENDS src/host/web/*.cpp)
add_executable(kestrovar ${KV_WEB_SOURCES} src/host/cursor.cpp src/host/keys.cpp
  src/host/options.cpp src/host/sdl/pacer.cpp src/host/script.cpp src/host/calendar.cpp
  src/host/headless/headless_host.cpp src/host/autoplay.cpp)
target_link_libraries(kestrovar PRIVATE kv_game)
target_compile_definitions(kestrovar PRIVATE KV_VERSION="${PROJECT_VERSION}")
set_target_properties(kestrovar PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KV_WEB_OUTPUT})

set(KV_WEB_DIR ${CMAKE_CURRENT_SOURCE_DIR}/src/host/web)
# ASYNCIFY lets the game's busy-waits hand control back to the browser (kv_web_yield).
target_link_options(kestrovar PRIVATE -Oz
  -sASYNCIFY=1 "-sASYNCIFY_IMPORTS=['kv_web_yield']"
  -sEXIT_RUNTIME=1 -sINVOKE_RUN=0 -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1
  -sFORCE_FILESYSTEM=1 "-sEXPORTED_RUNTIME_METHODS=['callMain','FS']"
  --js-library ${KV_WEB_DIR}/library.js --pre-js ${KV_WEB_DIR}/page.js)
set_property(TARGET kestrovar APPEND PROPERTY LINK_DEPENDS
  ${KV_WEB_DIR}/library.js ${KV_WEB_DIR}/page.js)

add_custom_command(TARGET kestrovar POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy ${KV_WEB_DIR}/index.html ${KV_WEB_OUTPUT}/index.html
  COMMAND ${CMAKE_COMMAND} -E copy ${KV_NATIVE_DIR}/data/trailer.bin ${KV_WEB_OUTPUT}/kestrovar.dat
  COMMENT "Placing the page and the data trailer"
  VERBATIM)
