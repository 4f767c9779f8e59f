# Helpers that keep every subsystem's CMakeLists short. Sources are picked up
# by folder, so adding a file needs no CMake edit.

# Each compiler gets only the warning options it knows: clang stops at an
# unknown one under -Werror.
# A warning a compiler gets wrong is silenced at the line it concerns, with
# the reason beside it; the exceptions, for g++ 12, follow.
# Warnings stop the build (tools/run, tools/test and tools/build-matrix keep
# it so); a packager whose newer compiler warns of something new builds
# with -DKESTRUM_WERROR=OFF and sees the warnings only.
option(KESTRUM_WERROR "Treat the warnings of the program's own code as errors" ON)
set(KESTRUM_WARNINGS -Wall -Wextra -Wpedantic)
if(KESTRUM_WERROR)
  list(APPEND KESTRUM_WARNINGS -Werror)
endif()
list(APPEND KESTRUM_WARNINGS -Wno-missing-field-initializers)
set(KESTRUM_GCC12 OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # g++ 12 at -O3 inlines libstdc++'s "literal" + std::string&& and then
  # reports an overlap in its memcpy that cannot happen (-Wrestrict). It does
  # so wherever that plain idiom appears (some twenty sources of the
  # libraries and tests in the Release build), not at a line of ours, so for
  # g++ 12 it stays a warning instead of an error. The window tests see the
  # same idiom, with the precompiled wx header, as a size past any object's
  # (-Wstringop-overflow; kestrum_tests below).
  list(APPEND KESTRUM_WARNINGS -Wno-error=restrict)
  set(KESTRUM_GCC12 ON)
endif()

function(kestrum_warnings target)
  target_compile_options(${target} PRIVATE ${KESTRUM_WARNINGS})
endfunction()

# What the programs ship with, as Debian builds every package by default:
# checked string and memory functions (_FORTIFY_SOURCE, which needs the
# optimiser, so not in Debug), a stack protector in every function with an
# array or an address taken, and programs that are position-independent
# with their relocations made read-only before main runs (RELRO, -z now).
# The sanitizers check all of that and more themselves, and the fortified
# functions would hide calls from them: their builds go without.
if(NOT KESTRUM_SANITIZE AND NOT KESTRUM_BUILD_FUZZ)
  set(KESTRUM_HARDENING_COMPILE $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>
                                -fstack-protector-strong)
  set(KESTRUM_HARDENING_LINK -Wl,-z,relro -Wl,-z,now)
endif()
# The libraries of the programs and the programs themselves (kestrum_library
# calls it; a program's CMakeLists calls it for the program).
function(kestrum_hardening target)
  target_compile_options(${target} PRIVATE ${KESTRUM_HARDENING_COMPILE})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE ${KESTRUM_HARDENING_LINK})
  endif()
endfunction()

# The wx headers cost seconds per window source, GoogleTest's a second or
# two per test source: they are precompiled (cmake/wx_pch.h and
# cmake/test_pch.h). One header serves every target of a kind (window
# library, test program, window test program): the first target of the kind
# builds it, the others compile with the same options and reuse it.
option(KESTRUM_PCH "Precompile the wx and GoogleTest headers of the window libraries and the tests" ON)
function(kestrum_pch target kind)
  if(NOT KESTRUM_PCH)
    return()
  endif()
  get_property(owner GLOBAL PROPERTY KESTRUM_PCH_OWNER_${kind})
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${target} PRIVATE ${ARGN})
    set_property(GLOBAL PROPERTY KESTRUM_PCH_OWNER_${kind} ${target})
  endif()
endfunction()
set(KESTRUM_WX_PCH "${CMAKE_SOURCE_DIR}/cmake/wx_pch.h")
set(KESTRUM_TEST_PCH "${CMAKE_SOURCE_DIR}/cmake/test_pch.h")

# kestrum_library(<name> DIR <folder> [DEPS <targets>...])
# A static library of every .cpp in <folder> (not its sub-folders). With no
# sources yet it is an interface library, so dependants link all the same.
function(kestrum_library name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS;EXTRA_SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${ARG_DIR}/*.cpp" "${ARG_DIR}/*.c")
  list(APPEND srcs ${ARG_EXTRA_SOURCES})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/generated")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    kestrum_warnings(${name})
    kestrum_hardening(${name})
    if(name MATCHES "_ui$" AND KESTRUM_WITH_UI)
      kestrum_pch(${name} ui_library "${KESTRUM_WX_PCH}")
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/generated")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# kestrum_tests(<name> DIR <folder> DEPS <targets>... [LABELS <labels>...]
#               [CARD_SLOT <GoogleTest filter>] [SERIAL <GoogleTest filter>])
# One GoogleTest program of every .cpp in <folder>; each test becomes a CTest.
# The tests CARD_SLOT names put a card in the one virtual reader: CTest runs
# them one at a time, instead of starting several that then wait on each
# other for the reader while holding places other tests could run in. The
# tests SERIAL names stop a service every program on the machine shares
# (pcscd): CTest runs them with no other test beside them.
function(kestrum_tests name)
  cmake_parse_arguments(ARG "" "DIR;TIMEOUT;CARD_SLOT;SERIAL;THEMED" "DEPS;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${ARG_DIR}/*.cpp")
  if(NOT srcs)
    return()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/tests")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    KESTRUM_SHARED_DIR="${KESTRUM_SHARED_DIR}"
    KESTRUM_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KESTRUM_BINARY_DIR="${CMAKE_BINARY_DIR}")
  kestrum_warnings(${name})
  if("ui" IN_LIST ARG_LABELS)
    kestrum_pch(${name} ui_tests "${KESTRUM_WX_PCH}" "${KESTRUM_TEST_PCH}")
    if(KESTRUM_GCC12)
      target_compile_options(${name} PRIVATE -Wno-error=stringop-overflow)
    endif()
  else()
    kestrum_pch(${name} tests "${KESTRUM_TEST_PCH}")
  endif()
  # The test programs drive the optimised libraries; their own code (test
  # bodies, assertion macros) gains nothing from the optimiser and took most
  # of an optimised build's time. g++'s -Og keeps the checks that need data
  # flow; clang's -O1 costs as much as -O2, so clang's tests are unoptimised.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Og>)
  else()
    target_compile_options(${name} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O0>)
  endif()
  # A case's value is left out of its test's name: a table row prints as its
  # raw bytes, pointers included, which made the names long and different at
  # every build.
  set(discovery NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60)
  set(properties TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  set(others)
  # Tests of how the windows look run twice, under the desktop's light and
  # its dark theme (GTK_THEME), each as a test of its own.
  if(ARG_THEMED)
    gtest_discover_tests(${name} ${discovery} TEST_FILTER "${ARG_THEMED}" TEST_SUFFIX ".light"
      PROPERTIES ${properties} ENVIRONMENT "GTK_THEME=Adwaita")
    gtest_discover_tests(${name} ${discovery} TEST_FILTER "${ARG_THEMED}" TEST_SUFFIX ".dark"
      PROPERTIES ${properties} ENVIRONMENT "GTK_THEME=Adwaita:dark")
    set(others "${ARG_THEMED}")
  endif()
  if(ARG_SERIAL)
    gtest_discover_tests(${name} ${discovery} TEST_FILTER "${ARG_SERIAL}"
      PROPERTIES ${properties} RUN_SERIAL TRUE RESOURCE_LOCK vpcd_slot)
    if(others)
      set(others "${ARG_SERIAL}:${others}")
    else()
      set(others "${ARG_SERIAL}")
    endif()
  endif()
  if(ARG_CARD_SLOT)
    gtest_discover_tests(${name} ${discovery} TEST_FILTER "${ARG_CARD_SLOT}"
      PROPERTIES ${properties} RESOURCE_LOCK vpcd_slot)
    if(others)
      set(others "${ARG_CARD_SLOT}:${others}")
    else()
      set(others "${ARG_CARD_SLOT}")
    endif()
  endif()
  if(others)
    gtest_discover_tests(${name} ${discovery} TEST_FILTER "-${others}" PROPERTIES ${properties})
  else()
    gtest_discover_tests(${name} ${discovery} PROPERTIES ${properties})
  endif()
endfunction()
