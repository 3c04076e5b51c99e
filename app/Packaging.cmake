# Installation into the standard places, and the Debian package.
#
#   cmake --install build --prefix /usr/local
#   (cd build && cpack -G DEB)
include(GNUInstallDirs)

install(TARGETS tk52-console RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})  # tk52-sim: sim/
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/tk52-console.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size ${TK52_ICON_SIZES})
  install(FILES ${TK52_ART_DIR}/tk52-console-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME tk52-console.png)
endforeach()
install(FILES ${TK52_ART_DIR}/tk52-console.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The licence, in the machine-readable copyright format (the licence text
# comes from LICENSE), and the changelog, compressed without a time stamp.
set(TK52_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/tk52-console)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE tk52_licence)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
string(REGEX REPLACE "^.*(Permission is hereby granted)" "\\1" tk52_licence "${tk52_licence}")
string(STRIP "${tk52_licence}" tk52_licence)
string(REGEX REPLACE "\n\n" "\n.\n" tk52_licence "${tk52_licence}")
string(REGEX REPLACE "\n" "\n " TK52_LICENSE_TEXT " ${tk52_licence}")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/debian/copyright.in ${CMAKE_CURRENT_BINARY_DIR}/debian/copyright @ONLY)
set(tk52_changelog_gz ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz)
add_custom_command(
  OUTPUT ${tk52_changelog_gz}
  COMMAND sh -c "${TK52_GZIP} -9nc \"$0\" > \"$1\"" ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog ${tk52_changelog_gz}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog
  COMMENT "Compressing the changelog"
  VERBATIM)
add_custom_target(tk52_changelog ALL DEPENDS ${tk52_changelog_gz})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/debian/copyright ${tk52_changelog_gz}
        DESTINATION ${TK52_DOC_DIR})
# lintian tags that do not apply to the package, each with its reason (none
# so far).
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/debian/lintian-overrides)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/debian/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME tk52-console)
endif()

set(CPACK_PACKAGE_NAME tk52-console)
set(CPACK_PACKAGE_VENDOR "Veltrano")
set(CPACK_PACKAGE_CONTACT "TK52 console developers <tk52@veltrano.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration and test console for the TK52 temperature transmitter")
# One line of the control file each; lintian wants them within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop console with which a technician configures and tests the TK52\n"
    "four-channel temperature transmitter module, a Modbus RTU slave, over a\n"
    "serial line. It ships with tk52ctl, which works the module from the\n"
    "command line for scripts and for commissioning many modules, with\n"
    "tk52-gateway, a service that publishes the readings of a plant's modules\n"
    "to an MQTT broker through a journal that loses nothing, and with\n"
    "tk52-sim, a simulated module, for trying them without hardware.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# The captions are Chinese: without a font that has the characters the window
# shows boxes only.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-arphic-uming | fonts-noto-cjk, adduser")
# tk52-gateway's system user is made on installation; its service is not enabled.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/gateway/dist/postinst)
# Qt's own dialogs and buttons in Chinese.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_GENERATOR DEB)
include(CPack)
