# What `cmake --install` puts under the prefix, and the Debian package made
# from it with `cpack -G DEB`.
include(GNUInstallDirs)

set(OVISTO_APP_ID org.ovisto.Ovisto)
set(data ${PROJECT_SOURCE_DIR}/data)

install(TARGETS ovisto RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${data}/${OVISTO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${data}/${OVISTO_APP_ID}.mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME ${OVISTO_APP_ID}.xml)
configure_file(${data}/${OVISTO_APP_ID}.metainfo.xml
               ${CMAKE_BINARY_DIR}/data/${OVISTO_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/data/${OVISTO_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# Debian's policy: manual pages compressed, without a time stamp; the copyright
# file in the machine-readable format, under the package's own name.
find_program(OVISTO_GZIP gzip REQUIRED)
set(man_gz ${CMAKE_BINARY_DIR}/data/ovisto.1.gz)
add_custom_command(
  OUTPUT ${man_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/data
  COMMAND ${OVISTO_GZIP} -9nc ${data}/ovisto.1 > ${man_gz}
  DEPENDS ${data}/ovisto.1
  COMMENT "Compressing the manual page")
add_custom_target(ovisto_man ALL DEPENDS ${man_gz})
install(FILES ${man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${data}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ovisto)

# Every size of the icon is drawn from the one SVG.
find_program(OVISTO_RSVG_CONVERT rsvg-convert REQUIRED)
set(icon ${data}/${OVISTO_APP_ID}.svg)
set(pngs)
foreach(size 16 32 48 64 128 256)
  set(dir ${CMAKE_BINARY_DIR}/data/icons/${size}x${size})
  set(png ${dir}/${OVISTO_APP_ID}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${OVISTO_RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${icon}
    DEPENDS ${icon}
    COMMENT "Drawing the ${size}x${size} icon")
  list(APPEND pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(ovisto_icons ALL DEPENDS ${pngs})
install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ovisto)
set(CPACK_PACKAGE_VENDOR "The Ovisto developers")
set(CPACK_PACKAGE_CONTACT "The Ovisto developers <packages@ovisto.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for webcams that publish a still picture")
set(CPACK_PACKAGE_DESCRIPTION
    "Ovisto keeps a categorised list of webcams, fetches the chosen cam's picture, \
shows it and refreshes it on a countdown. The last pictures stay in a history \
that can be saved as images or played back as a movie.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${OVISTO_WEBSITE})
# Library dependencies are read from the binary (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# and FFmpeg's, which it opens on first use (src/ffmpeg).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${OVISTO_FFMPEG_PACKAGES}")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme, xdg-utils")
include(CPack)
