# Writes the value-kinds fixture as a binary form stream, then has Free
# Pascal's reader print it back (cmake -P with PYTHON, FORMGEN, CHECK, FPC,
# READER, WORK, FORM, EXPECTED).
set(stream ${WORK}/value_kinds.bin)
execute_process(COMMAND ${PYTHON} ${FORMGEN} stream --form ${FORM} --output ${stream}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "formgen failed on ${FORM}")
endif()
execute_process(COMMAND ${PYTHON} ${CHECK} --fpc ${FPC} --reader ${READER} --work-dir ${WORK}
                        --stream ${stream} --expected ${EXPECTED}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the value kinds were not read back as expected")
endif()
