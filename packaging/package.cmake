# What both ways of installing add beside the programs and the manual pages,
# and the Debian package (`cpack -G DEB` in the build directory).

set(VOSKELT_SAMPLE_FILES CALLINFO.BBS CHAIN.TXT CURRUSER.BBS DOOR.CFG DOOR.SYS DOOR32.SYS
    DOORFILE.SR DORINFO1.DEF EXITINFO.BBS JUMPER.DAT LOCAL.CFG LOCAL.SYS NEWER.CFG NEWER.SYS
    PCBOARD.DAT PCBOARD.SYS SFDOORS.DAT TRIBBS.SYS UTIDOOR.TXT XTRN.DAT)
list(TRANSFORM VOSKELT_SAMPLE_FILES PREPEND ${PROJECT_SOURCE_DIR}/examples/)
# ARCHITECTURE.md and CONTRIBUTING.md beside the README, where its links find them.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/ARCHITECTURE.md
        ${PROJECT_SOURCE_DIR}/CONTRIBUTING.md ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README's pictures and its page of hosts, where its links find them.
install(FILES ${PROJECT_SOURCE_DIR}/docs/greeting-ansi.png ${PROJECT_SOURCE_DIR}/docs/greeting-plain.png
        ${PROJECT_SOURCE_DIR}/docs/hosts.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(FILES ${VOSKELT_SAMPLE_FILES} ${PROJECT_SOURCE_DIR}/examples/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# The hosts' set-ups, copied from here by the sysop (the script is made
# executable once copied: nothing under doc/ is).
set(VOSKELT_HOST_FILES enigma-menu.hjson magicka-door.sh voskelt.socket voskelt@.service wwiv-door.sh
    xinetd-voskelt)
list(TRANSFORM VOSKELT_HOST_FILES PREPEND ${PROJECT_SOURCE_DIR}/examples/hosts/)
install(FILES ${VOSKELT_HOST_FILES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/hosts)

set(VOSKELT_MAINTAINER "voskelt maintainers <voskelt@example.org>" CACHE STRING
    "The Debian package's maintainer, as \"Name <address>\"")

configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in packaging/changelog @ONLY)
add_custom_command(
  OUTPUT packaging/changelog.gz
  COMMAND gzip -9 -n -k -f changelog
  DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/packaging
  VERBATIM)
add_custom_target(voskelt_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# For the package only: cmake --install leaves this component out.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME voskelt
        COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
# One package of everything installed, the debian component included.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified debian)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PACKAGE_NAME voskelt)
set(CPACK_PACKAGE_VENDOR "the voskelt authors")
set(CPACK_PACKAGE_CONTACT "${VOSKELT_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "please-wait notice door for today's and PCBoard-style BBS hosts")
# Read here rather than named as CPACK_PACKAGE_DESCRIPTION_FILE, which CPack
# writes into the control file with its apostrophes escaped for XML.
file(READ ${PROJECT_SOURCE_DIR}/packaging/description.txt CPACK_PACKAGE_DESCRIPTION)
string(STRIP "${CPACK_PACKAGE_DESCRIPTION}" CPACK_PACKAGE_DESCRIPTION)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VOSKELT_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# dpkg-shlibdeps reads the dependencies off the programs: none for the
# static door, the C and C++ runtimes for voskelt-caller.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
