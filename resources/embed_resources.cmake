# Embeds the files below resources/bitmaps, resources/icons, resources/html
# and resources/desktop (the menu entry the installed one is, for the one the
# program writes for the user) into the program as byte arrays, found at run time by their path relative
# to resources/ ("bitmaps/splash.png"); see resources/embedded.h. The
# activity icons' vector art goes along: printouts draw the icons from it at
# the printer's resolution.
set(KESTRUM_EMBED_DIRS bitmaps desktop icons html)
set(embed_files "${CMAKE_CURRENT_SOURCE_DIR}/art/activity_icons.svg")
foreach(dir ${KESTRUM_EMBED_DIRS})
  file(GLOB_RECURSE found CONFIGURE_DEPENDS LIST_DIRECTORIES false "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*")
  list(APPEND embed_files ${found})
endforeach()
list(SORT embed_files)
set(embed_out "${KESTRUM_GENERATED}/resources/embedded_files.cpp")
add_custom_command(
  OUTPUT "${embed_out}"
  COMMAND ${CMAKE_COMMAND} "-DROOT=${CMAKE_CURRENT_SOURCE_DIR}" "-DOUT=${embed_out}"
          "-DFILES=${embed_files}" -P "${CMAKE_CURRENT_SOURCE_DIR}/embed_gen.cmake"
  DEPENDS ${embed_files} "${CMAKE_CURRENT_SOURCE_DIR}/embed_gen.cmake"
  COMMENT "Embedding resource files"
  VERBATIM)
add_library(kestrum_embedded STATIC "${embed_out}" "${CMAKE_CURRENT_SOURCE_DIR}/embedded.cpp")
target_include_directories(kestrum_embedded PUBLIC "${CMAKE_SOURCE_DIR}" "${KESTRUM_GENERATED}")
get_target_property(resources_type kestrum_resources TYPE)
if(resources_type STREQUAL "INTERFACE_LIBRARY")
  target_link_libraries(kestrum_resources INTERFACE kestrum_embedded)
else()
  target_link_libraries(kestrum_resources PUBLIC kestrum_embedded)
endif()
