# What the package tests' scripts share: running a step, and the arguments that configure a
# client as the main build is configured (compiler, flags, sanitizers), so that it links with it.
# Expects QV_SETTINGS, the file tests/CMakeLists.txt writes with the build's settings.
include("${QV_SETTINGS}")

function(qv_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    string(JOIN " " line ${ARGN})
    message(FATAL_ERROR "${line} failed (${result}):\n${out}")
  endif()
endfunction()

# The compiler cache keys paths relative to the checkout, as scripts/test has it.
if(NOT DEFINED ENV{CCACHE_BASEDIR})
  set(ENV{CCACHE_BASEDIR} "${QV_SOURCE_DIR}")
endif()
if(NOT DEFINED ENV{CCACHE_NOHASHDIR})
  set(ENV{CCACHE_NOHASHDIR} true)
endif()

set(QV_CONFIGURE_ARGS -G "${QV_GENERATOR}" "-DCMAKE_C_COMPILER=${QV_C_COMPILER}"
  "-DCMAKE_CXX_COMPILER=${QV_CXX_COMPILER}" "-DCMAKE_BUILD_TYPE=${QV_BUILD_TYPE}" ${QV_CACHE_ARGS})
# Qt 6, libtiff and CUPS out of reach, as on a machine without them.
set(QV_WITHOUT_GUI_ARGS -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=TRUE -DCMAKE_DISABLE_FIND_PACKAGE_TIFF=TRUE
  -DCMAKE_DISABLE_FIND_PACKAGE_Cups=TRUE)

# This build folder installed (libraries, headers, package) into Prefix afresh.
function(qv_install_package prefix)
  file(REMOVE_RECURSE "${prefix}")
  qv_run("${CMAKE_COMMAND}" --install "${QV_BUILD_DIR}" --prefix "${prefix}" --component Development)
endfunction()
