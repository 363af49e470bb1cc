# Installation and packaging: the program, its icon in the hicolor theme, a menu entry, AppStream
# metadata, manual pages, a sample text and the Debian documents; CPack turns the same
# installation into a .deb.
include(GNUInstallDirs)

set(SLOVOMER_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
# What the build makes for the installation, laid out as it is installed.
set(SLOVOMER_STAGE_DIR ${CMAKE_CURRENT_BINARY_DIR}/packaging)
# Folders that the installation makes are 0755 whatever the umask, as a package wants them.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

find_program(SLOVOMER_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(SLOVOMER_GZIP gzip REQUIRED)

# slovomer_install_gzipped(SOURCE DESTINATION NAME): installs SOURCE as DESTINATION/NAME.gz,
# compressed as Debian ships manual pages and changelogs: at the highest level, without the
# file's name and time, so that two builds give the same package.
function(slovomer_install_gzipped source destination name)
  set(dir ${SLOVOMER_STAGE_DIR}/${destination})
  add_custom_command(
    OUTPUT ${dir}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${dir}/${name}
    COMMAND ${SLOVOMER_GZIP} -9nf ${dir}/${name}
    DEPENDS ${source}
    VERBATIM)
  set(slovomer_made ${slovomer_made} ${dir}/${name}.gz PARENT_SCOPE)
  install(FILES ${dir}/${name}.gz DESTINATION ${destination})
endfunction()

# A stripped installation of the programs, as the package's, also drops the compiler's notes, as
# Debian's own stripping does.
foreach(program slovomer slovomer-report)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(
        COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endforeach()

# ---- icons: the drawing, as it is and rendered at the theme's fixed sizes; below 32 px from
# drawings made for the pixel grid: 16 px from its own, 22 and 24 px from the 24 px one, whose
# outer pixel the 22 px icon leaves out.
set(SLOVOMER_ICON ${SLOVOMER_PACKAGING_DIR}/slovomer.svg)
foreach(size 16 22 24 32 48 64 128 256)
  set(dir ${SLOVOMER_STAGE_DIR}/icons/${size}x${size})
  set(drawing ${SLOVOMER_ICON})
  set(render -w ${size} -h ${size})
  if(size EQUAL 16)
    set(drawing ${SLOVOMER_PACKAGING_DIR}/slovomer-16.svg)
  elseif(size EQUAL 22)
    set(drawing ${SLOVOMER_PACKAGING_DIR}/slovomer-24.svg)
    set(render -w 24 -h 24 --page-width=22 --page-height=22 --left=-1 --top=-1)
  elseif(size EQUAL 24)
    set(drawing ${SLOVOMER_PACKAGING_DIR}/slovomer-24.svg)
  endif()
  add_custom_command(
    OUTPUT ${dir}/slovomer.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${SLOVOMER_RSVG_CONVERT} ${render} -o ${dir}/slovomer.png ${drawing}
    DEPENDS ${drawing}
    COMMENT "Rendering the icon at ${size} px"
    VERBATIM)
  list(APPEND slovomer_made ${dir}/slovomer.png)
  install(FILES ${dir}/slovomer.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${SLOVOMER_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# ---- menu entry and software-centre metadata
install(FILES ${SLOVOMER_PACKAGING_DIR}/slovomer.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${SLOVOMER_PACKAGING_DIR}/org.example.slovomer.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# ---- manual pages: man/PAGE in English, man/LANGUAGE/PAGE in each other language
set(SLOVOMER_MAN_PAGES slovomer.1 slovomer-report.1)
set(SLOVOMER_MAN_LANGUAGES ru)
foreach(page IN LISTS SLOVOMER_MAN_PAGES)
  string(REGEX MATCH "[1-9]$" section ${page})
  slovomer_install_gzipped(${PROJECT_SOURCE_DIR}/man/${page}
                           ${CMAKE_INSTALL_MANDIR}/man${section} ${page})
  foreach(language IN LISTS SLOVOMER_MAN_LANGUAGES)
    slovomer_install_gzipped(${PROJECT_SOURCE_DIR}/man/${language}/${page}
                             ${CMAKE_INSTALL_MANDIR}/${language}/man${section} ${page})
  endforeach()
endforeach()

# ---- what lintian reports of the package and should not, each with its reason
install(FILES ${SLOVOMER_PACKAGING_DIR}/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME slovomer)

# ---- documents: the licence, the changelog, and a text to try the program on
install(FILES ${SLOVOMER_PACKAGING_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
slovomer_install_gzipped(${SLOVOMER_PACKAGING_DIR}/changelog ${CMAKE_INSTALL_DOCDIR} changelog)
install(FILES ${PROJECT_SOURCE_DIR}/samples/test.txt DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# Building the program makes all of the above too, so that it is ready to install.
add_custom_target(slovomer_data DEPENDS ${slovomer_made})
add_dependencies(slovomer slovomer_data)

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
words or sentences. slovomer-report gives the same answers from a shell, for
one line or every line of a file, as text or JSON.")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

# The libraries come from dpkg-shlibdeps where dpkg-dev is at hand, else from the list below.
# Some parts are loaded at run time, so no library dependency names them: the X11 platform
# plugin, the SVG icon engine that draws the window's icon, and a font with Cyrillic letters,
# which stands in for "MS Sans Serif".
set(SLOVOMER_RUNTIME_DEPENDS
    "qt6-qpa-plugins, libqt6svg6, fonts-dejavu-core | fonts-liberation2")
# The toolkit's own Russian texts (a field's context menu, a box's buttons): without them those
# few stay English and the program works on, so they are recommended, as Debian does. So is the
# toolkit's Wayland plugin, which a Wayland session without Xwayland needs to show the window.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, qt6-wayland")
find_program(SLOVOMER_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(SLOVOMER_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS ${SLOVOMER_RUNTIME_DEPENDS})
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libqt6widgets6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6core6 (>= 6.4), libstdc++6, libc6, ${SLOVOMER_RUNTIME_DEPENDS}")
endif()

include(CPack)
