# Installation and packaging: the program, its icon in the hicolor theme and a desktop entry, so
# that it appears in the desktop's menu; CPack turns the same installation into a .deb.
include(GNUInstallDirs)

set(SLOVOMER_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

# The theme wants a PNG; the program carries its icon as XPM. A small tool converts it at build
# time, so the installed icon is always the program's own.
add_executable(slovomer_xpm_to_png ${SLOVOMER_PACKAGING_DIR}/xpm_to_png.cpp)
target_link_libraries(slovomer_xpm_to_png PRIVATE Qt6::Gui)
set(SLOVOMER_ICON_PNG ${CMAKE_CURRENT_BINARY_DIR}/packaging/slovomer.png)
add_custom_command(
  OUTPUT ${SLOVOMER_ICON_PNG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/packaging
  # The sanitizer builds build the tool with them too; a leak report must not fail the build.
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:slovomer_xpm_to_png> ${PROJECT_SOURCE_DIR}/app/mainicon.xpm
          ${SLOVOMER_ICON_PNG}
  DEPENDS slovomer_xpm_to_png ${PROJECT_SOURCE_DIR}/app/mainicon.xpm
  COMMENT "Converting the program's icon to PNG"
  VERBATIM)
add_custom_target(slovomer_icon DEPENDS ${SLOVOMER_ICON_PNG})
# Building only the program still gives everything that the installation needs.
add_dependencies(slovomer slovomer_icon)

install(FILES ${SLOVOMER_ICON_PNG}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
install(FILES ${SLOVOMER_PACKAGING_DIR}/slovomer.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# ---- .deb
set(SLOVOMER_MAINTAINER "slovomer developers <slovomer@example.org>"
    CACHE STRING "Maintainer named in the .deb")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME slovomer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${SLOVOMER_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "exercises on Russian text: the longest word and sentence of a line")
# CPack puts the summary first and indents these lines itself.
set(CPACK_PACKAGE_DESCRIPTION
    "slovomer is a small desktop tool for exercises on Russian text. Name a
plain-text file in the Windows-1251 code page and a line number; the window
shows the whole file, one line, the longest word of that line, or the
sentence of that line with the most words, together with the line's count of
words or sentences.")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

# The libraries come from dpkg-shlibdeps where dpkg-dev is at hand, else from the list below.
# The X11 platform plugin and the toolkit's Russian texts are loaded at run time, so no library
# dependency names them; nor does any name a font with Cyrillic letters, which stands in for
# "MS Sans Serif".
set(SLOVOMER_RUNTIME_DEPENDS
    "qt6-qpa-plugins, qt6-translations-l10n, fonts-dejavu-core | fonts-liberation2")
find_program(SLOVOMER_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(SLOVOMER_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS ${SLOVOMER_RUNTIME_DEPENDS})
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libqt6widgets6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6core6 (>= 6.4), libstdc++6, libc6, ${SLOVOMER_RUNTIME_DEPENDS}")
endif()

include(CPack)
