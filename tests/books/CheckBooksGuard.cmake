# Builds each probe target, which includes a window or widget header with the books' flags; each must
# fail, and with the expected words, so that a probe failing for another reason does not pass.
list(LENGTH TARGETS count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET TARGETS ${i} target)
  list(GET PATTERNS ${i} pattern)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${target}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(result EQUAL 0)
    message(FATAL_ERROR "${target} compiled: the books library would accept this include")
  endif()
  if(NOT "${out}${err}" MATCHES "${pattern}")
    message(FATAL_ERROR "${target} failed for another reason than the guard:\n${out}${err}")
  endif()
  message(STATUS "${target} refused as expected")
endforeach()
