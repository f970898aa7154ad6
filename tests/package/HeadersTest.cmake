# Every header of the installed package compiles alone (cmake -P, run by ctest as package:Headers):
# this build folder is installed and tests/package/headers compiles qv_base's headers against the
# base component with Qt 6 out of reach, then every other installed header against qv_gui.
include("${CMAKE_CURRENT_LIST_DIR}/PackageSupport.cmake")

set(work "${QV_BUILD_DIR}/tests/package/headers-work")
qv_install_package("${work}/prefix")
foreach(component base gui)
  set(args)
  if(component STREQUAL "base")
    set(args ${QV_WITHOUT_GUI_ARGS})
  endif()
  file(REMOVE_RECURSE "${work}/${component}")
  qv_run("${CMAKE_COMMAND}" -S "${QV_SOURCE_DIR}/tests/package/headers" -B "${work}/${component}" ${QV_CONFIGURE_ARGS}
    ${args} "-DCMAKE_PREFIX_PATH=${work}/prefix" -DQV_COMPONENT=${component})
  qv_run("${CMAKE_COMMAND}" --build "${work}/${component}" -j ${QV_JOBS})
  message(STATUS "the ${component} headers compile alone")
endforeach()
