# Finishes what SWIG generated for one module. Each step checks that SWIG's
# output still has the form it rewrites, so a change of SWIG fails the build
# instead of giving a different module.
#   -DIN=<raw wrapper> -DOUT=<wrapper>        the C++ wrapper
#   -DPY_IN=<raw proxy> -DPY_OUT=<proxy>     the Python proxy module
#   -DMODULE=<module name>

function(qen_replace text_var from to what)
  string(FIND "${${text_var}}" "${from}" pos)
  if(pos EQUAL -1)
    message(FATAL_ERROR "${IN}: ${what} not found")
  endif()
  string(REPLACE "${from}" "${to}" result "${${text_var}}")
  set(${text_var} "${result}" PARENT_SCOPE)
endfunction()

function(qen_regex_replace text_var regex to what)
  string(REGEX MATCH "${regex}" found "${${text_var}}")
  if(NOT found)
    message(FATAL_ERROR "${IN}: ${what} not found")
  endif()
  string(REGEX REPLACE "${regex}" "${to}" result "${${text_var}}")
  set(${text_var} "${result}" PARENT_SCOPE)
endfunction()

file(READ "${IN}" text)
# Most flat functions do not use the module object they receive. Each keeps
# the handles of its arguments until it returns (CallFrame, common.i).
qen_replace(text "(PyObject *self, PyObject *args) {"
  "(PyObject *self, PyObject *args) {\n  (void)self;\n  qen_py::CallFrame qen_call_frame(args);"
  "flat functions")
# SWIG's pointer conversion finds the handle through QenPy_HeldThis, which
# the running call keeps (given the conversion's flags: a destructor's
# handle holds nothing for the call).
qen_replace(text "SWIGRUNTIME int\nSWIG_Python_ConvertPtrAndOwn(PyObject *obj, void **ptr, swig_type_info *ty, int flags, int *own) {"
  "SWIGRUNTIME SwigPyObject *QenPy_HeldThis(PyObject *obj, int flags);\n\nSWIGRUNTIME int\nSWIG_Python_ConvertPtrAndOwn(PyObject *obj, void **ptr, swig_type_info *ty, int flags, int *own) {"
  "pointer conversion")
qen_replace(text "  sobj = SWIG_Python_GetSwigThis(obj);\n  if (own)\n    *own = 0;"
  "  sobj = QenPy_HeldThis(obj, flags);\n  if (own)\n    *own = 0;" "pointer conversion's handle lookup")
foreach(params "PyObject *self, Py_ssize_t nobjs, PyObject **swig_obj"
    "PyObject *self, Py_ssize_t nobjs, PyObject **SWIGUNUSEDPARM(swig_obj)"
    "PyObject *self, PyObject *args, PyObject *kwargs")
  string(REPLACE "(${params}) {" "(${params}) {\n  (void)self;" text "${text}")
endforeach()
# The method table holds the flat functions and the instance-method maker only:
# the proxy classes adopt a constructed handle themselves and call static
# methods through their flat functions.
qen_regex_replace(text "\t { \"(SWIG_PyStaticMethod_New|[A-Za-z0-9_]+_swiginit)\", [A-Za-z0-9_]+, METH_[A-Z]+, NULL},\n"
  "" "method table entries")
# The registration functions unpack a tuple too.
qen_regex_replace(text "(_swigregister\", [A-Za-z0-9_]+_swigregister, )METH_O" "\\1METH_VARARGS"
  "registration functions")
# A container's append that also takes a whole vector keeps its place in the
# table after pop (SWIG puts an overload set where its last member is declared).
if(MODULE STREQUAL "kwfx")
  string(FIND "${text}" "\nstatic PyMethodDef SwigMethods[] = {\n" table_start)
  string(FIND "${text}" "\nstatic PyMethodDef SwigMethods_proxydocs[] = {\n" table_end)
  if(table_start EQUAL -1 OR table_end EQUAL -1 OR NOT table_end GREATER table_start)
    message(FATAL_ERROR "${IN}: method table not found")
  endif()
  math(EXPR table_length "${table_end} - ${table_start}")
  string(SUBSTRING "${text}" ${table_start} ${table_length} table)
  string(SUBSTRING "${text}" 0 ${table_start} before)
  string(SUBSTRING "${text}" ${table_end} -1 after)
  foreach(cls Vec3dArr Vec2fArr Vec3fArr SymmetricTensorArr Mat4dArr Color3fArr Color4fArr VariantArr)
    string(REGEX MATCH "\t { \"${cls}_append\", _wrap_${cls}_append, METH_VARARGS, [^\n]*\n" entry "${table}")
    if(NOT entry)
      message(FATAL_ERROR "${IN}: ${cls}_append not found")
    endif()
    string(REPLACE "${entry}" "" table "${table}")
    string(REGEX MATCH "\t { \"${cls}_pop\", _wrap_${cls}_pop, METH_VARARGS, [^\n]*\n" pop_entry "${table}")
    if(NOT pop_entry)
      message(FATAL_ERROR "${IN}: ${cls}_pop not found")
    endif()
    string(REPLACE "${pop_entry}" "${pop_entry}${entry}" table "${table}")
  endforeach()
  set(text "${before}${table}${after}")
endif()
# A double converts to float when it rounds to a finite float: those within
# half a step above FLT_MAX round to FLT_MAX (3.4028235e38, the format's
# "undefined", among them); from 0x1.ffffffp+127 on they would overflow.
string(FIND "${text}" "SWIG_AsVal_float (PyObject * obj, float *val)" pos)
if(pos GREATER -1)
  qen_replace(text "    if (SWIG_Float_Overflow_Check(v)) {\n      return SWIG_OverflowError;"
    "    if (SWIG_Float_Overflow_Check(v) && (v <= -0x1.ffffffp+127 || v >= 0x1.ffffffp+127)) {\n      return SWIG_OverflowError;"
    "float overflow check")
endif()
if(MODULE STREQUAL "kwfx")
  # open and openForAppend: the file name form as the method table has it,
  # then the password form on a line of its own (flat and proxy tables).
  foreach(member open openForAppend)
    foreach(prefix "File_" "")
      qen_replace(text
        "\"\\n\"\n\t\t\"${member}(Str filename) -> bool\\n\"\n\t\t\"${prefix}${member}(File self, Str filename, Str password) -> bool\\n\"\n\t\t\"\"}"
        "\"${prefix}${member}(File self, Str filename) -> bool\\n\"\n\t\t\"${prefix}${member}(File self, Str filename, Str password) -> bool\"}"
        "${prefix}${member} documentation")
    endforeach()
  endforeach()
endif()
# No matching overload is a NotImplementedError listing the prototypes.
qen_replace(text "SWIGRUNTIME void\nSWIG_Python_RaiseOrModifyTypeError(" "SWIGRUNTIME SWIGUNUSED void\nSWIG_Python_RaiseOrModifyTypeError("
  "overload error function")
qen_replace(text "  SWIG_Python_RaiseOrModifyTypeError(\"Wrong number or type of arguments for overloaded function '"
  "  PyErr_SetString(PyExc_NotImplementedError, \"Wrong number or type of arguments for overloaded function '"
  "overload errors")
qen_replace(text "SWIGINTERN PyObject *SWIG_PyStaticMethod_New(" "SWIGINTERN SWIGUNUSED PyObject *SWIG_PyStaticMethod_New("
  "static method maker")
# SWIG's runtime where memory runs out in its own steps.
# Dropping an owning handle frees its object without allocating: a binding
# module's delete_<Class> gets the handle itself, alive again for the call,
# in an argument tuple on the drop's own stack, instead of a stand-in handle
# in a new tuple, either of which could fail to be made and leave the object
# unfreed. A drop within a drop (an iterator's, freeing its container) has
# a tuple of its own, at any depth. delete_<Class> keeps nothing of its
# arguments; it clears the handle's ownership and releases or deletes the
# object; an error pending at the drop is kept. Another destroy function
# goes SWIG's way (its stand-in owns the object, or delete_<Class>, which
# leaves objects of handles that own nothing alone, would release nothing),
# with a new tuple that it may keep.
qen_replace(text [=[
      if (data->delargs) {
        /* we need to create a temporary object to carry the destroy operation */
        PyObject *tmp = SwigPyObject_New(sobj->ptr, ty, 0);
        if (tmp) {
          res = SWIG_Python_CallFunctor(destroy, tmp);
        } else {
          res = 0;
        }
        Py_XDECREF(tmp);
      } else {
        PyCFunction meth = PyCFunction_GET_FUNCTION(destroy);
        PyObject *mself = PyCFunction_GET_SELF(destroy);
        res = ((*meth)(mself, v));
      }
      if (!res)
        PyErr_WriteUnraisable(destroy);

      PyErr_Restore(type, value, traceback);

      Py_XDECREF(res);
]=] [=[
      const int flags = PyCFunction_Check(destroy) ? PyCFunction_GET_FLAGS(destroy) & ~METH_COEXIST : 0;
      PyObject *args = 0;
      if (flags == METH_VARARGS && QenPy_IsFlatDestructor(destroy)) {
        PyTupleObject on_stack;
        memset(&on_stack, 0, sizeof(on_stack));
        args = reinterpret_cast<PyObject *>(&on_stack);
        Py_SET_REFCNT(args, 1);
        Py_SET_TYPE(args, &PyTuple_Type);
        Py_SET_SIZE(args, 1);
        Py_SET_REFCNT(v, 1);
        on_stack.ob_item[0] = v;
        res = (*PyCFunction_GET_FUNCTION(destroy))(PyCFunction_GET_SELF(destroy), args);
        Py_SET_REFCNT(v, Py_REFCNT(v) - 1);
      } else if (flags == METH_VARARGS && (args = PyTuple_New(1)) != 0) {
        PyObject_GC_UnTrack(args);
        Py_SET_REFCNT(v, 1);
        PyTuple_SET_ITEM(args, 0, v);
        res = (*PyCFunction_GET_FUNCTION(destroy))(PyCFunction_GET_SELF(destroy), args);
        if (Py_REFCNT(args) == 1) {
          PyTuple_SET_ITEM(args, 0, 0);
          Py_SET_REFCNT(v, Py_REFCNT(v) - 1);
        }
        Py_DECREF(args);
      } else if (flags == METH_O) {
        Py_SET_REFCNT(v, 1);
        res = (*PyCFunction_GET_FUNCTION(destroy))(PyCFunction_GET_SELF(destroy), v);
        Py_SET_REFCNT(v, Py_REFCNT(v) - 1);
      } else {
        PyErr_Clear();
        PyObject *tmp = SwigPyObject_New(sobj->ptr, ty, SWIG_POINTER_OWN);
        if (tmp) {
          res = SWIG_Python_CallFunctor(destroy, tmp);
        } else {
          res = 0;
        }
        Py_XDECREF(tmp);
      }
      if (!res)
        PyErr_WriteUnraisable(destroy);

      PyErr_Restore(type, value, traceback);

      Py_XDECREF(res);
      if (Py_REFCNT(v) != 0) {
        /* Kept by the destroy function: the handle lives on. */
        return;
      }
]=] "handle drop")
qen_replace(text "    else {\n      const char *name = SWIG_TypePrettyName(ty);\n      printf(\"swig/python detected a memory leak"
  "    else if (!QenPy_FreeUnregistered(sobj)) {\n      const char *name = SWIG_TypePrettyName(ty);\n      printf(\"swig/python detected a memory leak"
  "handle drop without a destroy function")
qen_replace(text "SWIGRUNTIME void\nSwigPyObject_dealloc(PyObject *v)\n" [=[
#if PY_VERSION_HEX < 0x03090000 && !defined(Py_SET_REFCNT)
# define Py_SET_REFCNT(ob, count) (Py_REFCNT(ob) = (count))
#endif

#if PY_VERSION_HEX < 0x03090000 && !defined(Py_SET_TYPE)
# define Py_SET_TYPE(ob, type) (Py_TYPE(ob) = (type))
# define Py_SET_SIZE(ob, size) (Py_SIZE(ob) = (size))
#endif

/* Objects of types that no class of the binding frees (the allocators
   get_allocator returns), each with the function that deletes one: their
   owning handles free them when dropped. */
typedef void (*QenPy_FreeFunction)(void *);
static struct {
  swig_type_info *type;
  QenPy_FreeFunction free;
} QenPy_Frees[64];

SWIGRUNTIME void
QenPy_RegisterFree(swig_type_info *type, QenPy_FreeFunction free) {
  for (size_t i = 0; i < sizeof(QenPy_Frees) / sizeof(QenPy_Frees[0]); ++i) {
    if (QenPy_Frees[i].type == type) return;
    if (!QenPy_Frees[i].type) {
      QenPy_Frees[i].type = type;
      QenPy_Frees[i].free = free;
      return;
    }
  }
}

SWIGRUNTIME bool
QenPy_FreeUnregistered(SwigPyObject *sobj) {
  for (size_t i = 0; i < sizeof(QenPy_Frees) / sizeof(QenPy_Frees[0]) && QenPy_Frees[i].type; ++i) {
    if (QenPy_Frees[i].type == sobj->ty) {
      QenPy_Frees[i].free(sobj->ptr);
      return true;
    }
  }
  return false;
}

/* Whether destroy is a delete_<Class> of a binding module (_kwfx or
   _qencore), which keeps nothing of its arguments. */
SWIGRUNTIME bool
QenPy_IsFlatDestructor(PyObject *destroy) {
  PyObject *module = PyCFunction_GET_SELF(destroy);
  const PyMethodDef *method = reinterpret_cast<PyCFunctionObject *>(destroy)->m_ml;
  if (!module || !PyModule_Check(module) || !method || strncmp(method->ml_name, "delete_", 7) != 0) return false;
  const PyModuleDef *def = PyModule_GetDef(module);
  if (!def || !def->m_name) {
    PyErr_Clear();
    return false;
  }
  return strcmp(def->m_name, "_kwfx") == 0 || strcmp(def->m_name, "_qencore") == 0;
}

SWIGRUNTIME void
SwigPyObject_dealloc(PyObject *v)
]=] "handle deallocation")
# A type lookup whose cache (its dictionary, the key, the entry) or whose
# look-up of the shared table cannot be made for lack of memory still finds
# the type, in the table this module joined, and leaves no error pending
# (its callers keep what it returns for good).
qen_replace(text [=[
SWIGRUNTIME swig_type_info *
SWIG_Python_TypeQuery(const char *type)
{
  PyObject *cache = SWIG_Python_TypeCache();
  PyObject *key = SWIG_Python_str_FromChar(type); 
  PyObject *obj = PyDict_GetItem(cache, key);
  swig_type_info *descriptor;
  if (obj) {
    descriptor = (swig_type_info *) PyCapsule_GetPointer(obj, NULL);
  } else {
    swig_module_info *swig_module = SWIG_GetModule(0);
    descriptor = SWIG_TypeQueryModule(swig_module, swig_module, type);
    if (descriptor) {
      obj = PyCapsule_New((void*) descriptor, NULL, NULL);
      if (obj) {
        PyDict_SetItem(cache, key, obj);
        Py_DECREF(obj);
      }
    }
  }
  Py_DECREF(key);
  return descriptor;
}
]=] [=[
SWIGRUNTIME swig_module_info *QenPy_TypeTable(void);

SWIGRUNTIME swig_type_info *
SWIG_Python_TypeQuery(const char *type)
{
  PyObject *error_type = 0, *error_value = 0, *error_traceback = 0;
  PyErr_Fetch(&error_type, &error_value, &error_traceback);
  PyObject *cache = SWIG_Python_TypeCache();
  PyObject *key = cache ? SWIG_Python_str_FromChar(type) : 0;
  PyObject *obj = key ? PyDict_GetItem(cache, key) : 0;
  swig_type_info *descriptor;
  if (obj) {
    descriptor = (swig_type_info *) PyCapsule_GetPointer(obj, NULL);
  } else {
    swig_module_info *swig_module = SWIG_GetModule(0);
    if (!swig_module) swig_module = QenPy_TypeTable();
    descriptor = SWIG_TypeQueryModule(swig_module, swig_module, type);
    if (descriptor && key) {
      obj = PyCapsule_New((void*) descriptor, NULL, NULL);
      if (obj) {
        PyDict_SetItem(cache, key, obj);
        Py_DECREF(obj);
      }
    }
  }
  Py_XDECREF(key);
  PyErr_Restore(error_type, error_value, error_traceback);
  return descriptor;
}
]=] "type lookup")
qen_regex_replace(text "(\nstatic swig_module_info swig_module = {swig_types, [0-9]+, 0, 0, 0, 0};\n)"
  "\\1\nSWIGRUNTIME swig_module_info *QenPy_TypeTable(void) {\n  return &swig_module;\n}\n" "module type table")
qen_replace(text "  Py_DECREF(SWIG_Python_TypeCache());\n  Swig_TypeCache_global = NULL;"
  "  Py_XDECREF(Swig_TypeCache_global);\n  Swig_TypeCache_global = NULL;" "type cache's end")
# A module that joins the type table another binding module made holds that
# module's capsule for good. Owned handles keep the capsule, whose end frees
# every class registration, alive through the capsule pointer of the module
# that made them, which only the capsule's maker had: a handle made by the
# other module (qencore's instance or strings when kwfx was imported first)
# and held by a module other than the main one outlived the registrations at
# exit, and SWIG reported "memory leak ... no destructor found".
qen_replace(text "  void *type_pointer = PyCapsule_Import(SWIGPY_CAPSULE_NAME, 0);
  if (PyErr_Occurred()) {
    PyErr_Clear();
    type_pointer = (void *)0;
  }
#endif
  return (swig_module_info *) type_pointer;"
"  void *type_pointer = PyCapsule_Import(SWIGPY_CAPSULE_NAME, 0);
  if (PyErr_Occurred()) {
    PyErr_Clear();
    type_pointer = (void *)0;
  }
  if (type_pointer && !Swig_Capsule_global) {
    PyObject *runtime = PyImport_AddModule(\"swig_runtime_data\" SWIG_RUNTIME_VERSION);
    Swig_Capsule_global = runtime ? PyObject_GetAttrString(runtime, SWIGPY_CAPSULE_ATTR_NAME) : 0;
    if (!Swig_Capsule_global) PyErr_Clear();
  }
#endif
  return (swig_module_info *) type_pointer;" "type table capsule of a joining module")
string(REGEX REPLACE "SWIGINTERN PyObject \\*([A-Za-z0-9_]+_swiginit)\\(" "SWIGINTERN SWIGUNUSED PyObject *\\1(" text "${text}")
# Memory running out in a flat function. Each flat function's body becomes
# a function of its own, which the flat function calls through QenPy_Guarded
# (common.i): a C++ exception from any step (an argument's conversion, a
# temporary, the call, the result's conversion and handle) is the mapping's
# Python exception, never the end of the process. Dispatchers and their
# overloads are guarded alike.
qen_regex_replace(text
  "\nSWIGINTERN PyObject \\*(_wrap_[A-Za-z0-9_]+)\\(PyObject \\*self, PyObject \\*args\\) {\n"
  "\nSWIGINTERN PyObject *\\1_body(PyObject *self, PyObject *args);\nSWIGINTERN PyObject *\\1(PyObject *self, PyObject *args) {\n  return QenPy_Guarded(\\1_body, self, args);\n}\nSWIGINTERN PyObject *\\1_body(PyObject *self, PyObject *args) {\n"
  "flat function bodies")
# A binary operator that fails answers NotImplemented unless memory ran out
# (QenPy_NotImplemented, common.i), also where no overload matched.
if(MODULE STREQUAL "kwfx")
  qen_replace(text "  PyErr_Clear();\n  Py_INCREF(Py_NotImplemented);\n  return Py_NotImplemented;\n}"
    "  return QenPy_NotImplemented();\n}" "binary operators' failure")
  qen_replace(text "fail:\n  Py_INCREF(Py_NotImplemented);\n  return Py_NotImplemented;\n}"
    "fail:\n  return QenPy_NotImplemented();\n}" "binary operators' dispatch failure")
endif()
# A new object whose owning handle cannot be made is freed, not kept
# (QenPy_NewOwned, common.i); a reference-counted one gets its handle's
# reference only once the handle is made.
qen_regex_replace(text
  "resultobj = SWIG_NewPointerObj\\(SWIG_as_voidptr\\(result\\), (SWIGTYPE_p_[A-Za-z0-9_]+), (SWIG_POINTER_(NEW|OWN)) \\|  0 \\);\n"
  "resultobj = QenPy_NewOwned(result, \\1, \\2);\n  if (!resultobj) SWIG_fail;\n"
  "owning results")
qen_regex_replace(text
  "resultobj = SWIG_NewPointerObj\\(\\(new ([^;\n]+)\\(result\\)\\), (SWIGTYPE_p_[A-Za-z0-9_]+), SWIG_POINTER_OWN \\|  0 \\);\n"
  "resultobj = QenPy_NewOwned(new \\1(result), \\2, SWIG_POINTER_OWN);\n  if (!resultobj) SWIG_fail;\n"
  "value results")
# A proxy object whose `this` cannot be stored is no result: SWIG returned
# it without its handle, with the error set.
qen_replace(text "        if (dict) {\n          PyDict_SetItem(dict, SWIG_This(), swig_this);\n        } else{"
  "        if (dict && PyDict_SetItem(dict, SWIG_This(), swig_this) == 0) {\n        } else{"
  "proxy object's handle")
# A map's keys(), values(), items() and asdict() and a pair's tuple: a list,
# dict, tuple or item that cannot be made is no result, and what was made of
# it is freed (SWIG's own stored into a list it did not have, or returned
# one with holes).
if(MODULE STREQUAL "kwfx")
  foreach(list keyList valList itemList)
    qen_regex_replace(text
      "      PyObject\\* ${list} = PyList_New\\(pysize\\);\n(      [^\n]*const_iterator i = self->begin\\(\\);\n      for \\(Py_ssize_t j = 0; j < pysize; \\+\\+i, \\+\\+j\\) {\n)\tPyList_SET_ITEM\\(${list}, j, ([^\n]*)\\);\n      }\n      SWIG_PYTHON_THREAD_END_BLOCK;\n      return ${list};\n"
      "      swig::SwigVar_PyObject ${list} = PyList_New(pysize);\n      if (!${list}) return NULL;\n\\1\tPyObject* qen_item = \\2;\n\tif (!qen_item) return NULL;\n\tPyList_SET_ITEM(static_cast<PyObject*>(${list}), j, qen_item);\n      }\n      SWIG_PYTHON_THREAD_END_BLOCK;\n      Py_INCREF(static_cast<PyObject*>(${list}));\n      return ${list};\n"
      "map's ${list}")
  endforeach()
  qen_replace(text "\tPyObject *obj = PyDict_New();
\tfor (const_iterator i= map.begin(); i!= map.end(); ++i) {
\t  swig::SwigVar_PyObject key = swig::from(i->first);
\t  swig::SwigVar_PyObject val = swig::from(i->second);
\t  PyDict_SetItem(obj, key, val);
\t}
\tSWIG_PYTHON_THREAD_END_BLOCK;
\treturn obj;"
"\tswig::SwigVar_PyObject obj = PyDict_New();
\tif (!obj) return NULL;
\tfor (const_iterator i= map.begin(); i!= map.end(); ++i) {
\t  swig::SwigVar_PyObject key = swig::from(i->first);
\t  if (!key) return NULL;
\t  swig::SwigVar_PyObject val = swig::from(i->second);
\t  if (!val || PyDict_SetItem(obj, key, val) < 0) return NULL;
\t}
\tSWIG_PYTHON_THREAD_END_BLOCK;
\tPy_INCREF(static_cast<PyObject*>(obj));
\treturn obj;" "map's asdict")
  qen_replace(text "\tPyObject* obj = PyTuple_New(2);
\tPyTuple_SetItem(obj,0,swig::from(val.first));
\tPyTuple_SetItem(obj,1,swig::from(val.second));
\treturn obj;"
"\tswig::SwigVar_PyObject obj = PyTuple_New(2);
\tif (!obj) return NULL;
\tfor (int qen_i = 0; qen_i < 2; ++qen_i) {
\t  PyObject* item = qen_i == 0 ? swig::from(val.first) : swig::from(val.second);
\t  if (!item) return NULL;
\t  PyTuple_SET_ITEM(static_cast<PyObject*>(obj), qen_i, item);
\t}
\tPy_INCREF(static_cast<PyObject*>(obj));
\treturn obj;" "pair's tuple")
endif()
# A map from a dict calls the dict's items() through an interned name: a
# name made anew at each call, at another address after a failed
# allocation, took an entry of its own in the interpreter's attribute
# cache, which kept it (live blocks grew for thousands of calls).
if(MODULE STREQUAL "kwfx")
  qen_replace(text "\t  SwigVar_PyObject items = PyObject_CallMethod(obj,(char *)\"items\",NULL);\n"
    "\t  static PyObject *qen_items = 0;\n\t  if (!qen_items) qen_items = PyUnicode_InternFromString(\"items\");\n\t  SwigVar_PyObject items = qen_items ? PyObject_CallMethodObjArgs(obj, qen_items, NULL) : 0;\n"
    "map's dict conversion")
endif()
# pop takes its element out only once the element's handle is made: a pop
# that raises MemoryError leaves the vector as it was.
if(MODULE STREQUAL "kwfx")
  # An element read by reference whose conversion failed has no result to
  # tie to its container.
  qen_replace(text "\n  (void)swig::container_owner<" "\n  if (!resultobj) SWIG_fail;\n  (void)swig::container_owner<"
    "container back references")
  qen_regex_replace(text
    "(_pop\\(std::vector< [^\n]*> \\*self\\){\n      if \\(self->size\\(\\) == 0\\)\n\tthrow std::out_of_range\\(\"pop from empty container\"\\);\n      [^\n]* x = self->back\\(\\);\n)      self->pop_back\\(\\);\n"
    "\\1" "pop's element")
  string(REGEX MATCHALL "SWIGINTERN PyObject \\*_wrap_[A-Za-z0-9]+_pop_body\\(PyObject \\*self, PyObject \\*args\\) {\n" pops "${text}")
  list(LENGTH pops pop_count)
  if(NOT pop_count EQUAL 21)
    message(FATAL_ERROR "${IN}: pop functions not found")
  endif()
  foreach(head ${pops})
    string(FIND "${text}" "${head}" start)
    string(SUBSTRING "${text}" ${start} -1 rest)
    string(SUBSTRING "${text}" 0 ${start} before)
    set(tail "  return resultobj;\nfail:")
    string(FIND "${rest}" "${tail}" end)
    if(end EQUAL -1)
      message(FATAL_ERROR "${IN}: end of ${head} not found")
    endif()
    string(SUBSTRING "${rest}" 0 ${end} body)
    string(SUBSTRING "${rest}" ${end} -1 after)
    # The element taken out is the one that was last when it was copied:
    # Python code run while its handle was made may have added elements
    # (they stay) or taken some out (then there is nothing left to take).
    string(REGEX MATCH "\n +result = [^\n]*_pop\\(arg1\\)" call "${body}")
    if(NOT call)
      message(FATAL_ERROR "${IN}: the copy of ${head} not found")
    endif()
    string(REPLACE "${call}" "${call}, qen_pop_size = arg1->size()" body "${body}")
    string(REPLACE "${head}" "${head}  size_t qen_pop_size = 0;\n" body "${body}")
    set(text "${before}${body}  if (resultobj && qen_pop_size && arg1->size() >= qen_pop_size) arg1->erase(arg1->begin() + (qen_pop_size - 1));\n${after}")
  endforeach()
  # m[key] = x of the three map classes.
  string(REGEX MATCHALL "\n      \\(\\*self\\)\\[key\\] = x" assigns "${text}")
  list(LENGTH assigns assign_count)
  if(NOT assign_count EQUAL 3)
    message(FATAL_ERROR "${IN}: map assignments not found")
  endif()
  string(REPLACE "\n      (*self)[key] = x;\n" "\n      qen_py::assignInMap(*self, key, x);\n" text "${text}")
endif()
file(WRITE "${OUT}.tmp" "${text}")
file(RENAME "${OUT}.tmp" "${OUT}")

file(READ "${PY_IN}" text)
set(IN "${PY_IN}")
qen_regex_replace(text "_swig_new_static_method = _[a-z]+\\.SWIG_PyStaticMethod_New" "_swig_new_static_method = staticmethod"
  "static method maker")
string(REGEX REPLACE "_[a-z]+\\.[A-Za-z0-9_]+_swiginit\\(self, (_[a-z]+\\.new_[A-Za-z0-9_]+\\([^)\n]*\\))\\)"
  "self.this = \\1" text "${text}")
# Python takes a comparison method whose lookup fails (memory running out
# while an instance method binds) for a missing one, and answers by
# identity: == and != (the iterators', the vectors') are plain functions,
# found without allocating.
if(MODULE STREQUAL "kwfx")
  qen_regex_replace(text "    (__eq__|__ne__) = _swig_new_instance_method\\((_kwfx\\.[A-Za-z0-9_]+)\\)\n"
    "    def \\1(self, other):\n        return \\2(self, other)\n" "comparisons")
endif()
string(FIND "${text}" "_swiginit(" pos)
if(pos GREATER -1)
  message(FATAL_ERROR "${PY_IN}: a constructor left unfinished")
endif()
file(WRITE "${PY_OUT}.tmp" "${text}")
file(RENAME "${PY_OUT}.tmp" "${PY_OUT}")
