# Fails when a shared library exports a symbol outside the public namespaces,
# or one whose signature carries a framework or kernel type.
string(REPLACE "|" ";" LIBS "${LIBS}")
foreach(lib ${LIBS})
  execute_process(COMMAND nm -D -C --defined-only ${lib}
    OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${lib}")
  endif()
  string(REPLACE "\n" ";" lines "${out}")
  foreach(line ${lines})
    if(line MATCHES " [A-Za-z] ((typeinfo|typeinfo name|vtable|VTT|guard variable) for )?(wvk::|KW[A-Za-z0-9_]|Ti[A-Z][a-z])")
      message(FATAL_ERROR "${lib} exports an internal symbol: ${line}")
    endif()
    # A framework or kernel type in a parameter list (or template argument)
    # of an exported symbol: applications could not call it, and a caller in
    # the other library would pass its own framework copy's objects.
    if(line MATCHES "[(<, ](const )?(wvk::|KW[A-Za-z0-9_])")
      message(FATAL_ERROR "${lib} exports a symbol with a framework type: ${line}")
    endif()
  endforeach()
endforeach()
message(STATUS "exports clean: ${LIBS}")
