# Runs pelgen for pelgen_add_bitmap, in the current folder:
#   cmake -DPELGEN=<tool> -DINPUT=<bmp> -DOUTPUT=<name.c> -P pelgenRunTool.cmake
# On failure the partly written output is removed, so that no stale C file
# survives and the next build tries again.
execute_process(
  COMMAND "${PELGEN}" "${INPUT}" "${OUTPUT}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE console)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "pelgen could not convert ${INPUT} (exit status ${status}):\n${console}")
endif()
