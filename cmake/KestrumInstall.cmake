# What "cmake --install" lays out (CMAKE_INSTALL_PREFIX, DESTDIR): the two
# programs in bin/ with their manual pages, the desktop entry with the
# tachograph file types, the icon in the hicolor theme, the MIME package of
# the file types, the AppStream metadata, the user guide in share/kestrum,
# where the installed program looks for its own files, and the copyright
# and changelog. "cpack -G DEB" makes a Debian package of the same layout.
# A build without the windows has neither program and installs none of it.
include(GNUInstallDirs)

# "programs" builds all that the rules below install: tools/run builds it,
# so that the README's install works right after tools/run.
add_custom_target(programs)
foreach(program Kestrum Zorvane)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    add_dependencies(programs ${program})
    # A stripped program (cpack, "cmake --install --strip") also goes
    # without the compiler's name and version (.comment) and the empty .note
    # section, which strip leaves and which nothing reads, as Debian's own
    # packages do.
    if(CMAKE_OBJCOPY)
      install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
          execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
                          RESULT_VARIABLE result)
          if(NOT result EQUAL 0)
            message(FATAL_ERROR \"objcopy could not remove the unneeded sections of ${program}\")
          endif()
        endif()")
    endif()
  endif()
endforeach()

# The package's history, newest first, in Debian's changelog form: its
# first entry is this version's, and names the maintainer and the date.
set(kestrum_changelog "${CMAKE_SOURCE_DIR}/docs/changelog")
file(STRINGS "${kestrum_changelog}" kestrum_changelog_lines)
list(GET kestrum_changelog_lines 0 kestrum_changelog_first)
if(NOT kestrum_changelog_first MATCHES "^kestrum \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "docs/changelog begins with \"${kestrum_changelog_first}\": "
                      "its first entry must be that of version ${PROJECT_VERSION}")
endif()
foreach(line IN LISTS kestrum_changelog_lines)
  if(line MATCHES "^ -- (.+>)  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
    set(kestrum_maintainer "${CMAKE_MATCH_1}")
    set(kestrum_month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(FIND kestrum_month_names "${CMAKE_MATCH_3}" month)
    math(EXPR month "${month} + 1")
    math(EXPR day "${CMAKE_MATCH_2}")
    if(month LESS 10)
      set(month "0${month}")
    endif()
    if(day LESS 10)
      set(day "0${day}")
    endif()
    set(KESTRUM_RELEASE_DATE "${CMAKE_MATCH_4}-${month}-${day}")
    break()
  endif()
endforeach()
if(NOT kestrum_maintainer)
  message(FATAL_ERROR "docs/changelog: the first entry has no \" -- name <address>  date\" line")
endif()

# Debian keeps its documents compressed, without a name or time in them.
set(kestrum_doc_files)
function(kestrum_gzip source output)
  add_custom_command(OUTPUT "${output}" COMMAND gzip -9n -c "${source}" > "${output}" DEPENDS "${source}")
  set(kestrum_doc_files ${kestrum_doc_files} "${output}" PARENT_SCOPE)
endfunction()
set(kestrum_docs "${CMAKE_BINARY_DIR}/docs")
file(MAKE_DIRECTORY "${kestrum_docs}")

if(TARGET Kestrum)
  set(kestrum_desktop "${CMAKE_SOURCE_DIR}/resources/desktop")
  install(FILES "${kestrum_desktop}/kestrum.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES "${kestrum_desktop}/kestrum.xml" DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
  install(FILES "${kestrum_desktop}/kestrum.svg" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 16 32 48 64)
    install(FILES "${CMAKE_SOURCE_DIR}/resources/icons/kestrum_${size}.png"
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME kestrum.png)
  endforeach()
  # What software centres list.
  configure_file("${kestrum_desktop}/org.example.kestrum.metainfo.xml.in"
                 "${kestrum_docs}/org.example.kestrum.metainfo.xml" @ONLY)
  install(FILES "${kestrum_docs}/org.example.kestrum.metainfo.xml" DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  # Made only where WeasyPrint was found (docs/); the program says when it is missing.
  if(TARGET kestrum_user_guide)
    install(FILES "$<TARGET_FILE_DIR:Kestrum>/kestrum_en.pdf" DESTINATION ${CMAKE_INSTALL_DATADIR}/kestrum)
  else()
    install(DIRECTORY DESTINATION ${CMAKE_INSTALL_DATADIR}/kestrum)
  endif()
endif()
foreach(program Kestrum Zorvane)
  if(TARGET ${program})
    kestrum_gzip("${CMAKE_SOURCE_DIR}/docs/man/${program}.1" "${kestrum_docs}/${program}.1.gz")
    install(FILES "${kestrum_docs}/${program}.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
if(TARGET Kestrum OR TARGET Zorvane)
  kestrum_gzip("${kestrum_changelog}" "${kestrum_docs}/changelog.gz")
  install(FILES "${kestrum_docs}/changelog.gz" "${CMAKE_SOURCE_DIR}/docs/copyright"
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/kestrum)
  add_custom_target(kestrum_doc_files ALL DEPENDS ${kestrum_doc_files})
  add_dependencies(programs kestrum_doc_files)
endif()

set(CPACK_PACKAGE_NAME kestrum)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${kestrum_maintainer}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tachograph driver card and vehicle unit downloads")
# Lines of at most 80 characters, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION
    "Downloads EU digital tachograph driver cards and vehicle units, keeps the\n"
    "files in a local store with download reminders, and shows their\n"
    "activities, events, speed data and every data element. Zorvane sets up\n"
    "smart-card readers.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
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
