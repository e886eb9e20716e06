# Installation and the Debian package (cpack -G DEB in the build tree; scripts/check-deb.sh checks it).
#
# The program keeps its data beside its executables, so everything goes into one folder,
# /usr/lib/zorbin, with links in /usr/bin. That folder is not writable for users, so the
# program keeps settings, logs and user formats in their XDG folders.

include(GNUInstallDirs)

set(ZORBIN_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/zorbin)
if(CMAKE_INSTALL_LIBDIR MATCHES "^lib/")
    # Debian's multiarch lib folder is for libraries, not for a program's own folder.
    set(ZORBIN_INSTALL_DIR lib/zorbin)
endif()

install(TARGETS zorbin zorbin-cli RUNTIME DESTINATION ${ZORBIN_INSTALL_DIR})
# Tells the program it is an installed copy (AppPaths::InstalledMarker): user files never go
# into its folder, not even when root runs it, so removing the package leaves nothing behind.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/installed-copy
     "Installed by the package manager: settings and logs are kept in the user's XDG folders.\n")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/installed-copy DESTINATION ${ZORBIN_INSTALL_DIR})
# The data as the build tree has it: the shipped files plus the pictures drawn at build time.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/ship/ DESTINATION ${ZORBIN_INSTALL_DIR} PATTERN .keep EXCLUDE)
install(DIRECTORY ${ZORBIN_OUTPUT_DIR}/skin DESTINATION ${ZORBIN_INSTALL_DIR} PATTERN .keep EXCLUDE)
foreach(program zorbin zorbin-cli)
    install(CODE "
        file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
        file(CREATE_LINK ../${ZORBIN_INSTALL_DIR}/${program}
             \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\" SYMBOLIC)")
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/data/desktop/zorbin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/desktop/zorbin.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_PACKAGE_NAME zorbin)
set(CPACK_PACKAGE_VENDOR "Halvane")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop media converter: convert, trim and retouch video and audio")
set(CPACK_PACKAGE_CONTACT "Zorbin developers <zorbin@halvane.com>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Collect video and audio files in a list, pick an output format from a catalogue\n\
of profiles, trim, crop and retouch, preview, and convert the batch. Includes\n\
zorbin-cli, the command-line converter.")
# The linked libraries are found by dpkg-shlibdeps. What is opened at run time is invisible to
# it: Qt's window-system plugins, and libavdevice, which the engine opens by its major version.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
string(REGEX MATCH "^[0-9]+" ZORBIN_AVDEVICE_MAJOR "${AVDEVICE_VERSION}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libavdevice${ZORBIN_AVDEVICE_MAJOR}")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
