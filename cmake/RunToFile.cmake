# Runs a program of the build and keeps what it prints in a file, for the
# documents made at build time (a custom command has no redirection of its
# own); a failure of the program fails the build.
#
#   cmake -DPROGRAM=... -DARGS="a;b" -DOUTPUT=file -P RunToFile.cmake
execute_process(COMMAND ${PROGRAM} ${ARGS} OUTPUT_FILE ${OUTPUT}.part RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "${PROGRAM} ${ARGS} failed: ${status}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
