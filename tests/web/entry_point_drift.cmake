# Compiles entry_point_drift.cpp once for each of its cases (cmake -P, with COMPILER, SOURCE
# and INCLUDE): case 0 must compile; every other must fail with the check's own sentence about
# the function it names, not with some other error.
set(cases
  "1|l2bi_choice_engine differs from its line"
  "2|l2bi_choice_engine differs from its line"
  "3|l2bi_choice_reading differs from its line"
  "4|l2bi_choice_error differs from its line"
  "5|l2bi_set_server differs from its line"
  "6|l2bi_read_server differs from its line"
  "7|l2bi_read_archive differs from its line"
  "8|l2bi_archive_place differs from its line"
  "9|l2bi_drift_counted_count does not give the count of l2bi_drift_counted"
  "10|l2bi_archive_library_number differs from its line"
  "11|l2bi_drift_may_throw differs from its line"
  "12|l2bi_drift_bytes_size does not give the count of l2bi_drift_bytes")

function(compile drift result output)
  execute_process(COMMAND ${COMPILER} -std=c++17 -fsyntax-only -I${INCLUDE} -DL2BI_DRIFT=${drift}
    ${SOURCE} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result} ${status} PARENT_SCOPE)
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

compile(0 status out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the agreeing lines do not compile:\n${out}")
endif()
set(failures "")
foreach(case ${cases})
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 drift)
  list(GET parts 1 said)
  compile(${drift} status out)
  if(status EQUAL 0)
    string(APPEND failures "case ${drift} compiled; it should fail with \"${said}\"\n")
  elseif(NOT out MATCHES "${said}")
    string(APPEND failures "case ${drift} failed without \"${said}\":\n${out}\n")
  endif()
endforeach()
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()
