# Runs a copy of the acceptance program in a folder where a plain file stands
# in the way of its "csv_output" folder: every export fails, and the program
# must report it through its checks ("ERROR:" lines, the failure count in its
# result file, exit status 1), never by reading freed memory (a sanitizer
# build reports that on its error stream).
get_filename_component(name "${PROGRAM}" NAME)
file(REMOVE_RECURSE "${WORKDIR}")
file(MAKE_DIRECTORY "${WORKDIR}")
file(COPY "${PROGRAM}" DESTINATION "${WORKDIR}")
file(WRITE "${WORKDIR}/csv_output" "not a folder")
execute_process(COMMAND "${WORKDIR}/${name}" WORKING_DIRECTORY "${WORKDIR}" RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT status EQUAL 1)
  message(FATAL_ERROR "acceptance program exited with ${status}, not 1")
endif()
if(NOT out MATCHES "\nERROR: exporta una tabla -> [^\n]+")
  message(FATAL_ERROR "the failed export gives no message")
endif()
if(err MATCHES "Sanitizer|runtime error")
  message(FATAL_ERROR "sanitizer report on the error stream")
endif()
file(READ "${WORKDIR}/test_export_csv_result.log" result)
if(NOT result MATCHES "^ERROR:[0-9]+$")
  message(FATAL_ERROR "result file holds '${result}'")
endif()
file(REMOVE_RECURSE "${WORKDIR}")
