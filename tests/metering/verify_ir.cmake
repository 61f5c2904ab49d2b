# Runs the IR verifier over the metered module's translation units, compiled
# to IR with the metering pass as the build compiles them (the clang driver
# itself never verifies), and checks that the pass ran on each.
#   -DOPT=<opt>  -DFILES=<file>|<file>|...
string(REPLACE "|" ";" files "${FILES}")
list(LENGTH files count)
if(count EQUAL 0)
  message(FATAL_ERROR "no IR files given")
endif()
foreach(file ${files})
  execute_process(COMMAND ${OPT} -passes=verify -disable-output ${file}
    RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${file} does not verify:\n${errors}")
  endif()
  file(STRINGS ${file} marker REGEX "^!zoq\\.metered = ")
  if(NOT marker)
    message(FATAL_ERROR "${file} was not metered")
  endif()
endforeach()
message(STATUS "${count} metered translation units verify")
