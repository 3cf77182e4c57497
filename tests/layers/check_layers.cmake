# Builds each probe target on its own: the control must build, every other
# probe must fail because the header it names is not on its include path.
# PROBES holds "target=header" pairs separated by "|" (an empty header: the
# probe must build).
string(REPLACE "|" ";" probes "${PROBES}")
set(failed)
foreach(probe ${probes})
  string(REGEX MATCH "^([^=]+)=(.*)$" _ "${probe}")
  set(target "${CMAKE_MATCH_1}")
  set(header "${CMAKE_MATCH_2}")
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${target}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if("${header}" STREQUAL "")
    if(NOT rc EQUAL 0)
      list(APPEND failed "${target} should build:\n${out}")
    endif()
  elseif(rc EQUAL 0)
    list(APPEND failed "${target} built, but ${header} should be out of its reach")
  elseif(NOT out MATCHES "${header}: No such file or directory")
    list(APPEND failed "${target} failed for another reason than ${header} being out of reach:\n${out}")
  else()
    message(STATUS "${target}: ${header} out of reach")
  endif()
endforeach()
if(failed)
  string(REPLACE ";" "\n" failed "${failed}")
  message(FATAL_ERROR "${failed}")
endif()
