# What `cmake --install` lays out under the prefix: the two shared libraries
# with their soname links, the public headers, a CMake package
# (find_package(QenKWFx) with the imported targets Qen::Core and Qen::KWFx),
# pkg-config files and, when built, the Python modules in the interpreter's
# site-packages folder. Nothing installed carries a run path into the build
# tree: the libraries find each other in their own folder and the Python
# modules find them through a run path relative to their own place.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QEN_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/QenKWFx CACHE STRING
  "Where the CMake package goes, relative to the prefix")
mark_as_advanced(QEN_INSTALL_CMAKEDIR)

# The same names inside this build as for an installed package.
add_library(Qen::Core ALIAS QenCore)
set_target_properties(QenCore PROPERTIES EXPORT_NAME Core INSTALL_RPATH "$ORIGIN")
set(QEN_INSTALL_TARGETS QenCore)
if(TARGET QenKWFx)
  add_library(Qen::KWFx ALIAS QenKWFx)
  set_target_properties(QenKWFx PROPERTIES EXPORT_NAME KWFx INSTALL_RPATH "$ORIGIN")
  list(APPEND QEN_INSTALL_TARGETS QenKWFx)
endif()

install(TARGETS ${QEN_INSTALL_TARGETS} EXPORT QenKWFxTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# Only the public headers; the framework and the kernel stay inside.
install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/core-api/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT development FILES_MATCHING PATTERN "*.h")
if(TARGET QenKWFx)
  install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/format-api/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    COMPONENT development FILES_MATCHING PATTERN "*.h")
endif()

install(EXPORT QenKWFxTargets NAMESPACE Qen:: DESTINATION ${QEN_INSTALL_CMAKEDIR}
  FILE QenKWFxTargets.cmake COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/QenKWFxConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/QenKWFxConfig.cmake INSTALL_DESTINATION ${QEN_INSTALL_CMAKEDIR})
# Any 3.x at or above the one asked for: the soname stays libQen*.so.3.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/QenKWFxConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/QenKWFxConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/QenKWFxConfigVersion.cmake
  DESTINATION ${QEN_INSTALL_CMAKEDIR} COMPONENT development)

# pkg-config files; the prefix is taken from the .pc file's own place, so
# an installed tree can be moved (`cmake --install --prefix` works too).
file(RELATIVE_PATH QEN_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" QEN_PC_TO_PREFIX "${QEN_PC_TO_PREFIX}")
set(QEN_PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
set(QEN_PC_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
set(QEN_PC_FILES qencore)
if(TARGET QenKWFx)
  list(APPEND QEN_PC_FILES qenkwfx)
endif()
foreach(pc ${QEN_PC_FILES})
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/${pc}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT development)
endforeach()

# The Python modules (_kwfx with kwfx.py, _qencore with qencore.py) go into
# the site-packages folder that the interpreter found by the build uses under
# a prefix (its "posix_prefix" scheme: lib/python3.X/site-packages).
if(TARGET _kwfx AND TARGET _qencore)
  # The interpreter the modules were built for (cached by their build).
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  if(NOT QEN_INSTALL_PYTHONDIR)
    execute_process(COMMAND ${Python3_EXECUTABLE} -c
        "import sysconfig; print(sysconfig.get_path('platlib', 'posix_prefix', vars={'base': '', 'platbase': ''}))"
      OUTPUT_VARIABLE QEN_PYTHON_PLATLIB OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
    string(REGEX REPLACE "^/+" "" QEN_PYTHON_PLATLIB "${QEN_PYTHON_PLATLIB}")
    if(NOT result EQUAL 0 OR QEN_PYTHON_PLATLIB STREQUAL "")
      set(QEN_PYTHON_PLATLIB
        ${CMAKE_INSTALL_LIBDIR}/python${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}/site-packages)
    endif()
    set(QEN_INSTALL_PYTHONDIR ${QEN_PYTHON_PLATLIB} CACHE STRING
      "Where the Python modules go, relative to the prefix (for ${Python3_EXECUTABLE})")
  endif()
  file(RELATIVE_PATH QEN_PY_TO_LIB /${QEN_INSTALL_PYTHONDIR} /${CMAKE_INSTALL_LIBDIR})
  string(REGEX REPLACE "/$" "" QEN_PY_TO_LIB "${QEN_PY_TO_LIB}")
  set_target_properties(_kwfx _qencore PROPERTIES INSTALL_RPATH "$ORIGIN/${QEN_PY_TO_LIB}")
  install(TARGETS _kwfx _qencore LIBRARY DESTINATION ${QEN_INSTALL_PYTHONDIR} COMPONENT python)
  install(FILES ${QEN_PYTHON_DIR}/kwfx.py ${QEN_PYTHON_DIR}/qencore.py DESTINATION ${QEN_INSTALL_PYTHONDIR}
    COMPONENT python)
  message(STATUS "Python modules for ${Python3_EXECUTABLE} (Python ${Python3_VERSION}) install into "
    "<prefix>/${QEN_INSTALL_PYTHONDIR}")
endif()
