# Installing into the system (cmake --install build [--prefix P], default /usr/local) and the
# Debian package (tools/package.sh runs CPack on this configuration).
#
#   bin/kestrovar, bin/pimtool
#   share/doc/kestrovar/README.md, copyright
#   share/man/man6/kestrovar.6.gz, share/man/man1/pimtool.1.gz
#   share/applications/kestrovar.desktop
#   share/metainfo/io.github.kestrovar.Kestrovar.metainfo.xml
#   share/icons/hicolor/NxN/apps/kestrovar.png   (the emblem, drawn by kv_artgen)
#
# The sources of the desktop entry, the metadata, the copyright and the manual pages are in
# dist/.

include(GNUInstallDirs)

# kestrovar is installed as a plain copy of the built file. The data trailer after the program
# must survive: neither a strip (cmake --install --strip strips targets) nor an RPATH rewrite
# may touch it.
install(PROGRAMS $<TARGET_FILE:kestrovar> DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS pimtool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES README.md dist/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The manual pages, compressed as man-db and Debian expect them.
set(KV_MAN_DIR ${CMAKE_CURRENT_BINARY_DIR}/man)
set(KV_MAN_PAGES)
foreach(page kestrovar.6 pimtool.1)
  string(REGEX REPLACE ".*\\." "" section ${page})
  add_custom_command(OUTPUT ${KV_MAN_DIR}/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KV_MAN_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/dist/${page} ${KV_MAN_DIR}/${page}
    COMMAND gzip -9nf ${KV_MAN_DIR}/${page}
    DEPENDS dist/${page}
    COMMENT "Compressing the manual page ${page}"
    VERBATIM)
  list(APPEND KV_MAN_PAGES ${KV_MAN_DIR}/${page}.gz)
  install(FILES ${KV_MAN_DIR}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(kv_man ALL DEPENDS ${KV_MAN_PAGES})

install(FILES dist/kestrovar.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES dist/io.github.kestrovar.Kestrovar.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size IN LISTS KV_ICON_SIZES)
  install(FILES ${KV_ART_DIR}/icon_${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME kestrovar.png)
endforeach()

# The Debian package: kestrovar_VERSION_ARCH.deb, its dependencies found by dpkg-shlibdeps.
# Everything above is in the one default component; naming it makes CPack's staging install
# write install_manifest_Unspecified.txt, so build/install_manifest.txt keeps listing what
# the last plain cmake --install put on the machine (the README's way to remove it).
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_CURRENT_BINARY_DIR};${PROJECT_NAME};Unspecified;/")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrovar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Kestrovar project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "mouse-driven air-defence arcade game")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Kestrovar project")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/kestrovar/kestrovar")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The long description (the summary above is its first line).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Bombs fall in salvoes toward your cities; every mouse button fires a missile
from its own base toward the target cross, and the blasts destroy whatever
flies into them. A re-creation of a DOS-era arcade game that carries its own
small emulated PC. pimtool makes the game's picture files from PNG pictures.")
include(CPack)

# The install tests (tests/install/install_test.sh); the first installs the tools they use.
if(BUILD_TESTING)
  set(KV_INSTALL_TEST ${CMAKE_CURRENT_SOURCE_DIR}/tests/install/install_test.sh)
  add_test(NAME Install.Tools COMMAND ${KV_INSTALL_TEST} tools ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(Install.Tools PROPERTIES FIXTURES_SETUP kv_install_tools)
  foreach(mode tree validate package)
    add_test(NAME Install.${mode} COMMAND ${KV_INSTALL_TEST} ${mode} ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(Install.${mode} PROPERTIES FIXTURES_REQUIRED kv_install_tools)
  endforeach()
endif()
