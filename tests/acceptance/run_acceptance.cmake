# Runs the acceptance program in its own folder and checks its exit status and
# the result file it writes beside itself.
get_filename_component(dir "${PROGRAM}" DIRECTORY)
file(REMOVE "${dir}/test_export_csv_result.log")
execute_process(COMMAND "${PROGRAM}" WORKING_DIRECTORY "${dir}" RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "acceptance program exited with ${status}")
endif()
file(READ "${dir}/test_export_csv_result.log" result)
if(NOT result STREQUAL "OK")
  message(FATAL_ERROR "result file holds '${result}', not OK")
endif()
