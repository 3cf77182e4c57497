# Finishes a wrapper that SWIG generated: most flat functions do not use the
# module object they receive, so each marks it used. Fails when SWIG's output
# no longer has the expected form.
file(READ "${IN}" text)
set(count 0)
foreach(params "PyObject *self, PyObject *args" "PyObject *self, Py_ssize_t nobjs, PyObject **swig_obj"
    "PyObject *self, Py_ssize_t nobjs, PyObject **SWIGUNUSEDPARM(swig_obj)")
  string(FIND "${text}" "(${params}) {" pos)
  if(pos GREATER -1)
    math(EXPR count "${count} + 1")
  endif()
  string(REPLACE "(${params}) {" "(${params}) {\n  (void)self;" text "${text}")
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${IN}: no flat function found to finish")
endif()
file(WRITE "${OUT}.tmp" "${text}")
file(RENAME "${OUT}.tmp" "${OUT}")
