# Writes the answers of a configured project's compiler checks (HAVE_*, SIZEOF_*, the
# results of its check_* calls: its CMakeCache.txt's INTERNAL entries but CMake's own) as an
# initial cache for `cmake -C`, with which a later configure for the same compiler skips
# them. For emscripten, whose every check links a program through Python and Node.js, that
# is minutes of the web build; for mingw-w64, a minute of the Windows build:
#   cmake -DCACHE=build/web-build/archive_libraries/build/xz-…/CMakeCache.txt
#         "-DCOMPILER=Debian's emscripten 3.1.6" -DOUTPUT=cmake/third_party/checks/emscripten/xz.cmake
#         -P cmake/third_party/save_checks.cmake
foreach(argument CACHE COMPILER OUTPUT)
  if(NOT DEFINED ${argument})
    message(FATAL_ERROR "save_checks.cmake: ${argument} is not set")
  endif()
endforeach()
file(STRINGS ${CACHE} lines REGEX "^[A-Za-z_][A-Za-z0-9_]*:INTERNAL=")
set(text "# The answers of the compiler checks, as configuring with ${COMPILER} found them;\n")
string(APPEND text "# written by cmake/third_party/save_checks.cmake.\n")
foreach(line ${lines})
  string(REGEX MATCH "^([A-Za-z_][A-Za-z0-9_]*):INTERNAL=(.*)$" ignored "${line}")
  set(name ${CMAKE_MATCH_1})
  set(value "${CMAKE_MATCH_2}")
  # CMake's own bookkeeping, and what is the project's (found packages, its options), not a
  # check's answer; CMake's checks of the compiler itself (CMAKE_HAVE_*, CMAKE_SIZEOF_*) stay.
  if(name MATCHES "^(CMAKE_|FIND_PACKAGE_MESSAGE_DETAILS_|_)" AND NOT name MATCHES "^CMAKE_(HAVE_|SIZEOF_)")
    continue()
  endif()
  # Nor what names a file of this build (the libraries a check linked).
  if(name MATCHES "_ADVANCED$|_WITH_LIB$" OR value MATCHES "/")
    continue()
  endif()
  string(APPEND text "set(${name} \"${value}\" CACHE INTERNAL \"\")\n")
endforeach()
file(WRITE ${OUTPUT} "${text}")
