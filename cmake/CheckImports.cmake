# Post-build step of a shipped executable: tools/pecheck/pecheck on it. On a
# fault the executable is deleted, so the next build links and checks again
# instead of leaving a bad file that looks up to date.
execute_process(COMMAND ${PYTHON} ${CHECKER} --machine ${MACHINE} --manifest ${EXECUTABLE}
                OUTPUT_VARIABLE faults ERROR_VARIABLE faults RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${EXECUTABLE})
  message(FATAL_ERROR "${faults}")
endif()
