# The library as another CMake project uses it (cmake -P, run by ctest as package:Client): the
# client in tests/package/client is built against this build folder installed with cmake --install
# (find_package), then against the source tree (add_subdirectory), and each build opens a corpus
# file and must give its page count (qpdf), the text of page 1 (pdftotext) and page 1's bitmap at
# 72 dpi (pdftoppm's size).
# Expects QV_SETTINGS, the file tests/CMakeLists.txt writes with the build's settings.
include("${CMAKE_CURRENT_LIST_DIR}/PackageSupport.cmake")

qv_peer_pages_and_words("${QV_PDF}")
file(REMOVE_RECURSE "${QV_WORK_DIR}")
file(MAKE_DIRECTORY "${QV_WORK_DIR}")
qv_run(pdftoppm -r 72 -f 1 -l 1 -singlefile "${QV_PDF}" "${QV_WORK_DIR}/peer")
file(READ "${QV_WORK_DIR}/peer.ppm" header LIMIT 32)
if(NOT header MATCHES "^P6[ \n]+([0-9]+)[ \n]+([0-9]+)")
  message(FATAL_ERROR "pdftoppm wrote no picture")
endif()
set(peer_width ${CMAKE_MATCH_1})
set(peer_height ${CMAKE_MATCH_2})

function(qv_check_client program how)
  qv_run_client("${program}" "${how}")
  # The bitmap within a pixel of pdftoppm's (which rounds a part-covered pixel up).
  set(size_ok FALSE)
  if(out MATCHES "\nbitmap ([0-9]+)x([0-9]+)\n")
    math(EXPR dw "${CMAKE_MATCH_1} - ${peer_width}")
    math(EXPR dh "${CMAKE_MATCH_2} - ${peer_height}")
    if(dw GREATER_EQUAL -1 AND dw LESS_EQUAL 1 AND dh GREATER_EQUAL -1 AND dh LESS_EQUAL 1)
      set(size_ok TRUE)
    endif()
  endif()
  if(NOT pages_and_text OR NOT size_ok)
    message(FATAL_ERROR "${how}: expected \"pages ${pages}\", \"text ${first_words}\" and a bitmap of "
      "${peer_width}x${peer_height} pixels (one more or less), the client printed:\n${out}")
  endif()
  message(STATUS "${how}: ${pages} pages, page 1 as pdftotext and pdftoppm read it")
endfunction()

# Each build also runs the README's snippets, made into the program readme (client/ReadmeCheck.cmake).
include("${QV_CLIENT_DIR}/ReadmeCheck.cmake")

# 1. find_package after cmake --install of this build folder: the libraries are not built again.
qv_run("${CMAKE_COMMAND}" --install "${QV_BUILD_DIR}" --prefix "${QV_WORK_DIR}/prefix" --component Development)
qv_run("${CMAKE_COMMAND}" -S "${QV_CLIENT_DIR}" -B "${QV_WORK_DIR}/installed" ${QV_CONFIGURE_ARGS}
  "-DCMAKE_PREFIX_PATH=${QV_WORK_DIR}/prefix")
qv_run("${CMAKE_COMMAND}" --build "${QV_WORK_DIR}/installed" -j ${QV_JOBS})
qv_check_client("${QV_WORK_DIR}/installed/client" "find_package")
qv_check_readme("${QV_WORK_DIR}/installed/readme" "find_package")

# 2. add_subdirectory of the source tree, configured afresh. The client's build folder sits beside
# this one, at the same depth, so the compile lines of the libraries are this build's and the
# compiler cache gives their objects back instead of compiling them again.
file(REMOVE_RECURSE "${QV_SUBDIRECTORY_BUILD_DIR}")
qv_run("${CMAKE_COMMAND}" -S "${QV_CLIENT_DIR}" -B "${QV_SUBDIRECTORY_BUILD_DIR}" ${QV_CONFIGURE_ARGS}
  "-DVELQUOR_SOURCE_DIR=${QV_SOURCE_DIR}")
qv_run("${CMAKE_COMMAND}" --build "${QV_SUBDIRECTORY_BUILD_DIR}" -j ${QV_JOBS} --target client readme)
qv_check_client("${QV_SUBDIRECTORY_BUILD_DIR}/client" "add_subdirectory")
qv_check_readme("${QV_SUBDIRECTORY_BUILD_DIR}/readme" "add_subdirectory")
