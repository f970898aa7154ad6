# The Qt-free core as another CMake project uses it on a machine without Qt 6, libtiff and CUPS
# (cmake -P, run by ctest as package:BaseClient): tests/package/base-client is built against this
# build folder installed (find_package with the base component), then against the source tree
# (add_subdirectory), both with those packages out of reach, and each build opens a corpus file and
# must give its page count (qpdf) and the text of page 1 (pdftotext).
include("${CMAKE_CURRENT_LIST_DIR}/PackageSupport.cmake")

qv_peer_pages_and_words("${QV_PDF}")

function(qv_check_base_client program how)
  qv_run_client("${program}" "${how}")
  if(NOT pages_and_text)
    message(FATAL_ERROR "${how}: expected \"pages ${pages}\" and \"text ${first_words}\", the client printed:\n${out}")
  endif()
  message(STATUS "${how}: ${pages} pages, page 1 as pdftotext reads it")
endfunction()

set(client "${QV_SOURCE_DIR}/tests/package/base-client")
set(work "${QV_BUILD_DIR}/tests/package/base-work")

# 1. find_package(velquor COMPONENTS base) after cmake --install of this build folder.
qv_install_package("${work}/prefix")
file(REMOVE_RECURSE "${work}/installed")
qv_run("${CMAKE_COMMAND}" -S "${client}" -B "${work}/installed" ${QV_CONFIGURE_ARGS} ${QV_WITHOUT_GUI_ARGS}
  "-DCMAKE_PREFIX_PATH=${work}/prefix")
qv_run("${CMAKE_COMMAND}" --build "${work}/installed" -j ${QV_JOBS})
qv_check_base_client("${work}/installed/base-client" "find_package")

# 2. add_subdirectory of the source tree, configured afresh beside this build folder, at its depth,
# so that the compiler cache gives qv_base's objects back.
set(subdirectory "${QV_BUILD_DIR}-base-client")
file(REMOVE_RECURSE "${subdirectory}")
qv_run("${CMAKE_COMMAND}" -S "${client}" -B "${subdirectory}" ${QV_CONFIGURE_ARGS} ${QV_WITHOUT_GUI_ARGS}
  "-DVELQUOR_SOURCE_DIR=${QV_SOURCE_DIR}")
qv_run("${CMAKE_COMMAND}" --build "${subdirectory}" -j ${QV_JOBS} --target base-client)
qv_check_base_client("${subdirectory}/base-client" "add_subdirectory")
