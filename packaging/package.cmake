# Installation and the Debian package (cpack -G DEB): the programs, the menu entry and its icon.
include(GNUInstallDirs)

# Packaged files must not inherit a group-writable umask of the build machine.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Included after the source folders, so every program that is built exists as a target here;
# the others (the simulator without libmodbus, the window or the CLI switched off) are left out.
foreach(program veltro9 veltro9-cli veltro9-sim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

set(VELTRO9_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(VELTRO9_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/veltro9)
install(FILES ${VELTRO9_PACKAGING_DIR}/veltro9.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${VELTRO9_PACKAGING_DIR}/veltro9.svg
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
install(FILES ${VELTRO9_PACKAGING_DIR}/copyright DESTINATION ${VELTRO9_DOC_DIR})
# The udev rule goes where packages put theirs, /usr/lib/udev/rules.d, whatever the prefix's libdir.
install(FILES ${VELTRO9_PACKAGING_DIR}/70-veltro9-serial-adapters.rules DESTINATION lib/udev/rules.d)
if(TARGET veltro9-cli)
  install(FILES ${VELTRO9_PACKAGING_DIR}/veltro9-cli.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME veltro9-cli)
  install(FILES ${PROJECT_SOURCE_DIR}/src/cli/veltro9-cli.schema.json DESTINATION ${VELTRO9_DOC_DIR})
endif()
# Man pages compressed without a time stamp, as Debian wants them, for each program built.
foreach(program veltro9 veltro9-cli veltro9-sim)
  if(TARGET ${program})
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/man)
    execute_process(COMMAND gzip -9nc ${VELTRO9_PACKAGING_DIR}/man/${program}.1 OUTPUT_FILE ${page}
                    COMMAND_ERROR_IS_FATAL ANY)
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
# The changelog takes the project's version; Debian wants it compressed without a time stamp,
# so that rebuilds are identical.
configure_file(${VELTRO9_PACKAGING_DIR}/changelog.in ${CMAKE_BINARY_DIR}/changelog @ONLY)
set(VELTRO9_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/changelog.gz)
execute_process(COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/changelog
                OUTPUT_FILE ${VELTRO9_CHANGELOG_GZ} COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${VELTRO9_CHANGELOG_GZ} DESTINATION ${VELTRO9_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veltro9)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "VELTRO-9 tool developers")
set(CPACK_PACKAGE_CONTACT "VELTRO-9 tool developers <veltro9-tool@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration tool for the VELTRO-9 brushless-DC motor driver")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://veltro9.example.com/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # veltro9_<version>_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# CPack indents the extended description and turns its empty lines into Debian's " .".
set(CPACK_PACKAGE_DESCRIPTION "veltro9 is a desktop window that talks Modbus RTU over a serial port (normally
a USB RS-485 adapter) to the VELTRO-9 driver: it reads its identity and live
state, reads and writes its parameter pages, runs the motor, and saves and
loads parameter backups.

veltro9-cli reads, sets, backs up, compares and restores the driver's
parameters and watches its live state from a terminal or a script.

veltro9-sim is a simulated driver on a pseudo-terminal, to try the tool
without hardware.

The common USB RS-485 adapters (FTDI 0403:6001, CH340 1a86:7523, CP210x
10c4:ea60) can be opened by the user logged in at the machine, and ModemManager
leaves them alone. For any other serial port, your user must be in the dialout
group: sudo usermod -aG dialout $USER, then log out and in again.")
include(CPack)
