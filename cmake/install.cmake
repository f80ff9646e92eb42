# Install rules and packages.
#
# Natively: bin/ holds hotsync and setupkit, lib/ the stand-in HotSync
# libraries and the conduit, share/vavavadedadure/ the configuration files
# and the demo, share/man/man1/ the manual pages. Every program and library
# finds its libraries relative to itself (CMAKE_INSTALL_RPATH), so an
# installed tree runs where it lands.
#
# The Windows package is a .zip for HotSync Manager users: the conduit,
# setupkit.exe and its configuration file at the top; the stand-in
# libraries and hotsync.exe only in stand-in/, for use under Wine (beside
# setupkit.exe they would take the place of the HotSync Manager's own).
include(GNUInstallDirs)
# lib/, not a multiarch folder: the programs look in ../lib.
set(CMAKE_INSTALL_LIBDIR lib)
set(CMAKE_INSTALL_DOCDIR share/doc/vavavadedadure)

set(vv_install_targets hotsync setupkit VavavadEdadure SYNC20 HSLOG20 CONDMGR
    INSTAIDE UserData HSAPI)
foreach(target ${vv_install_targets})
  if(NOT TARGET ${target})
    return()
  endif()
endforeach()

if(NOT VV_WINDOWS)
  install(TARGETS hotsync setupkit RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS VavavadEdadure SYNC20 HSLOG20 CONDMGR INSTAIDE UserData HSAPI
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  set(vv_share ${CMAKE_INSTALL_DATADIR}/vavavadedadure)
  install(FILES installer/conduit-linux.cfg installer/conduit-windows.cfg
          DESTINATION ${vv_share})
  install(FILES demo/make_demo_data.py demo/show_changes.py
          DESTINATION ${vv_share}/demo)
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  file(GLOB vv_man_pages ${CMAKE_SOURCE_DIR}/man/*.1)
  if(vv_man_pages)
    install(FILES ${vv_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME vavavadedadure)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # What the programs and libraries link against on Debian 12 (glibc 2.36,
  # GCC 12's runtime); python3 runs the demo's data generator.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1 (>= 3.0)")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "VavavadEdadure developers <vavavadedadure@localhost>")
else()
  install(TARGETS VavavadEdadure LIBRARY DESTINATION . RUNTIME DESTINATION .)
  install(TARGETS setupkit RUNTIME DESTINATION .)
  install(FILES installer/conduit-windows.cfg DESTINATION .)
  install(FILES installer/README-windows.txt DESTINATION . RENAME README.txt)
  install(TARGETS hotsync SYNC20 HSLOG20 CONDMGR INSTAIDE UserData HSAPI
          LIBRARY DESTINATION stand-in RUNTIME DESTINATION stand-in)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME VavavadEdadure)
  set(CPACK_SYSTEM_NAME win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()

set(CPACK_PACKAGE_VENDOR "VavavadEdadure")
set(CPACK_PACKAGE_CONTACT "vavavadedadure@localhost")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "HotSync conduit for Dudozod card files, with setupkit and a stand-in HotSync")
if(PROJECT_VERSION)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
else()
  set(CPACK_PACKAGE_VERSION 1.0.0)
endif()
set(CPACK_STRIP_FILES TRUE)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
include(CPack)
