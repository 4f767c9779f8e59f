# What "cmake --install" lays out (CMAKE_INSTALL_PREFIX, DESTDIR): the two
# programs in bin/, the desktop entry with the tachograph file types, the
# icon in the hicolor theme, the MIME package of the file types, and the
# user guide in share/kestrum, where the installed program looks for its own
# files. "cpack -G DEB" makes a Debian package of the same layout.
include(GNUInstallDirs)

# "programs" builds all that the rules below install: tools/run builds it,
# so that the README's install works right after tools/run.
add_custom_target(programs)
foreach(program Kestrum Zorvane)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    add_dependencies(programs ${program})
  endif()
endforeach()

set(kestrum_desktop "${CMAKE_SOURCE_DIR}/resources/desktop")
install(FILES "${kestrum_desktop}/kestrum.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${kestrum_desktop}/kestrum.xml" DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES "${kestrum_desktop}/kestrum.svg" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 32 48 64)
  install(FILES "${CMAKE_SOURCE_DIR}/resources/icons/kestrum_${size}.png"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME kestrum.png)
endforeach()
# Made only where WeasyPrint was found (docs/); the program says when it is missing.
if(TARGET kestrum_user_guide)
  install(FILES "$<TARGET_FILE_DIR:Kestrum>/kestrum_en.pdf" DESTINATION ${CMAKE_INSTALL_DATADIR}/kestrum)
else()
  install(DIRECTORY DESTINATION ${CMAKE_INSTALL_DATADIR}/kestrum)
endif()

set(CPACK_PACKAGE_NAME kestrum)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Kestrum developers <kestrum@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tachograph driver card and vehicle unit downloads")
set(CPACK_PACKAGE_DESCRIPTION
    "Downloads EU digital tachograph driver cards and vehicle units, keeps the files in a local store with download reminders, and shows their activities, events, speed data and every data element. Zorvane sets up smart-card readers.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The libraries the programs link come from dpkg-shlibdeps; the smart-card
# service and the desktop's openers are programs they talk to.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "pcscd, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udisks2")
include(CPack)
