# No script of the page's (SCRIPTS, its web/ folder) names an exported entry point itself:
# each call goes through module_calls.js, made from entry_points.h, so that a function's
# name, arguments and conversions are written in one place.
file(GLOB scripts ${SCRIPTS}/*.js)
set(found "")
foreach(script ${scripts})
  file(STRINGS ${script} lines REGEX "_l2bi_")
  foreach(line ${lines})
    string(APPEND found "${script}: ${line}\n")
  endforeach()
endforeach()
if(NOT found STREQUAL "")
  message(FATAL_ERROR "entry points named by hand; call them through l2biModuleCalls:\n${found}")
endif()
