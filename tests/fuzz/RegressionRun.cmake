# One fuzz target, a fixed number of runs from a fixed seed over its corpus, the same every
# time. What the run finds goes into a folder of the build, never into the corpus in the source
# tree; a failing input is kept beside it.
#   cmake -DFUZZER=<executable> -DCORPUS=<folder> -DWORK=<folder> -DRUNS=<n> -P RegressionRun.cmake
foreach(var FUZZER CORPUS WORK RUNS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "RegressionRun.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/found" "${WORK}/artifacts")
execute_process(
  COMMAND "${FUZZER}" -runs=${RUNS} -seed=1 -timeout=30 -print_final_stats=1
          "-artifact_prefix=${WORK}/artifacts/" "${WORK}/found" "${CORPUS}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(GLOB kept "${WORK}/artifacts/*")
  message(FATAL_ERROR "${FUZZER} failed (${result}); the input: ${kept}")
endif()
