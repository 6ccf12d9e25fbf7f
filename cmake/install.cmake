# Install rules and the Debian package: included at the end of the top CMakeLists.txt.
#   cmake --install build [--prefix DIR]      executables, manual pages, desktop entry, icon, docs
#   (cd build && cpack -G DEB)                 torvelina_VERSION_ARCH.deb, dependencies from dpkg-shlibdeps
include(GNUInstallDirs)

set(TORVELINA_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

install(TARGETS torvelina RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET torvelina-cli)
  install(TARGETS torvelina-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Manual pages go out compressed, as Debian wants them; without gzip they go out as they are.
find_program(TORVELINA_GZIP gzip)
set(TORVELINA_MAN_PAGES torvelina.1)
if(TARGET torvelina-cli)
  list(APPEND TORVELINA_MAN_PAGES torvelina-cli.1)
endif()
set(TORVELINA_MAN_FILES)
foreach(page IN LISTS TORVELINA_MAN_PAGES)
  set(src ${TORVELINA_ROOT}/man/${page})
  if(TORVELINA_GZIP)
    set(out ${CMAKE_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -E copy ${src} ${CMAKE_BINARY_DIR}/man/${page}
      COMMAND ${TORVELINA_GZIP} -9nf ${CMAKE_BINARY_DIR}/man/${page}
      DEPENDS ${src} VERBATIM)
    list(APPEND TORVELINA_MAN_FILES ${out})
  else()
    list(APPEND TORVELINA_MAN_FILES ${src})
  endif()
endforeach()
add_custom_target(torvelina_man ALL DEPENDS ${TORVELINA_MAN_FILES})
install(FILES ${TORVELINA_MAN_FILES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${TORVELINA_ROOT}/data/torvelina.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TORVELINA_ROOT}/data/torvelina.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)

# The guide keeps its pictures beside it, so its links hold after installing too.
install(FILES ${TORVELINA_ROOT}/README.md ${TORVELINA_ROOT}/CHANGELOG.md ${TORVELINA_ROOT}/LICENSE
  ${TORVELINA_ROOT}/docs/guide.ru.md ${TORVELINA_ROOT}/docs/guide.en.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The executables carry CLI11 (header-only, BSD-3-Clause), whose notice goes out with them.
file(READ ${TORVELINA_ROOT}/LICENSE TORVELINA_COPYRIGHT)
string(APPEND TORVELINA_COPYRIGHT
  "\nThe executables include CLI11 (https://github.com/CLIUtils/CLI11), used under its licence:\n\n")
find_file(TORVELINA_CLI11_COPYRIGHT copyright PATHS /usr/share/doc/libcli11-dev NO_DEFAULT_PATH)
if(TORVELINA_CLI11_COPYRIGHT)
  file(READ ${TORVELINA_CLI11_COPYRIGHT} cli11_notice)
  string(APPEND TORVELINA_COPYRIGHT "${cli11_notice}")
else()
  string(APPEND TORVELINA_COPYRIGHT
    "Copyright (c) 2017-2020 University of Cincinnati, developed by Henry Schreiner under NSF AWARD 1414736.\n"
    "BSD-3-Clause: see https://github.com/CLIUtils/CLI11/blob/main/LICENSE\n")
endif()
file(WRITE ${CMAKE_BINARY_DIR}/copyright "${TORVELINA_COPYRIGHT}")
install(FILES ${CMAKE_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${TORVELINA_ROOT}/docs/images DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${TORVELINA_ROOT}/examples/PART.N33 ${TORVELINA_ROOT}/examples/WAVE.CNC
  ${TORVELINA_ROOT}/examples/make_wave.py ${TORVELINA_ROOT}/examples/PART.NFR
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_PACKAGE_NAME torvelina)
set(CPACK_PACKAGE_VENDOR "Torvelina")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Torvelina developers <torvelina@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "milling simulator and NC program converter")
set(CPACK_PACKAGE_DESCRIPTION
  "Torvelina loads the toolpath of an NC program (N33, CNC, TAP, TRM, APT, CLD, FRN, STN and
today's G-code and CL source), shows it in 3D with the blank and its clamps, simulates the
machining in a height map, draws the machined part shaded, and writes the toolpath out again
for other controls. torvelina-cli does the same in batch: info, convert, simulate, check.")
set(CPACK_RESOURCE_FILE_LICENSE ${TORVELINA_ROOT}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The run-time packages come from the libraries the executables link (libpng, SDL2, libstdc++).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "\\\\.TMP$")
include(CPack)
