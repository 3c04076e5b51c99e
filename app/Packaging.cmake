# Installation into the standard places, and the Debian package.
#
#   cmake --install build --prefix /usr/local
#   (cd build && cpack -G DEB)
include(GNUInstallDirs)

install(TARGETS tk52-console tk52-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/tk52-console.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 48 256)
  install(FILES ${TK52_ART_DIR}/tk52-console-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME tk52-console.png)
endforeach()

set(CPACK_PACKAGE_NAME tk52-console)
set(CPACK_PACKAGE_VENDOR "Veltrano")
set(CPACK_PACKAGE_CONTACT "TK52 console developers <tk52@veltrano.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Configuration and test console for the TK52 temperature transmitter")
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop console with which a technician configures and tests the TK52 four-channel\n"
    "temperature transmitter module, a Modbus RTU slave, over a serial line. It ships with\n"
    "tk52-sim, a simulated module, for trying the console without hardware.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# The captions are Chinese: the console wants a CJK font with a Song face.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-arphic-uming | fonts-noto-cjk")
set(CPACK_GENERATOR DEB)
include(CPack)
