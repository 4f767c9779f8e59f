# Makes the user guide: stages the page, its style and its pictures in STAGE
# and renders them with WEASYPRINT into OUTPUT, when OUTPUT is missing or
# older than any of them. Each picture the page names comes from
# SOURCE/pictures, the copies kept in the tree, so the same sources always
# make the same guide whatever tests ran before; refresh_pictures.sh brings
# new screenshots into those copies as a step of its own.
foreach(var WEASYPRINT SOURCE STAGE OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "make_guide.cmake: ${var} is not set")
  endif()
endforeach()

file(MAKE_DIRECTORY "${STAGE}/pictures")
set(inputs "")
foreach(name kestrum_en.html guide.css)
  file(COPY_FILE "${SOURCE}/${name}" "${STAGE}/${name}" ONLY_IF_DIFFERENT)
  list(APPEND inputs "${STAGE}/${name}")
endforeach()

# The pictures are those the page names: src="pictures/NAME.png".
file(READ "${SOURCE}/kestrum_en.html" page)
string(REGEX MATCHALL "src=\"pictures/[A-Za-z0-9_.-]+[.]png\"" references "${page}")
set(pictures "")
foreach(reference IN LISTS references)
  string(REGEX REPLACE "^src=\"pictures/(.*)\"$" "\\1" picture "${reference}")
  list(APPEND pictures "${picture}")
endforeach()
list(REMOVE_DUPLICATES pictures)
foreach(picture IN LISTS pictures)
  set(from "${SOURCE}/pictures/${picture}")
  if(NOT EXISTS "${from}")
    message(FATAL_ERROR "make_guide.cmake: no picture ${picture} in ${SOURCE}/pictures")
  endif()
  file(COPY_FILE "${from}" "${STAGE}/pictures/${picture}" ONLY_IF_DIFFERENT)
  list(APPEND inputs "${STAGE}/pictures/${picture}")
endforeach()

set(stale FALSE)
if(NOT EXISTS "${OUTPUT}")
  set(stale TRUE)
else()
  foreach(input IN LISTS inputs)
    if("${input}" IS_NEWER_THAN "${OUTPUT}")
      set(stale TRUE)
    endif()
  endforeach()
endif()
if(NOT stale)
  return()
endif()

message(STATUS "Rendering the user guide ${OUTPUT}")
# Into a file of its own first: a failed run leaves the old guide in place.
set(partial "${STAGE}/kestrum_en.pdf.part")
execute_process(
  COMMAND "${WEASYPRINT}" --quiet "${STAGE}/kestrum_en.html" "${partial}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${partial}")
  message(FATAL_ERROR "weasyprint could not render the user guide (${result})")
endif()
file(RENAME "${partial}" "${OUTPUT}")
