# What the package tests' scripts share: running a step, and the arguments that configure a
# client as the main build is configured (compiler, flags, sanitizers), so that it links with it.
# Expects QV_SETTINGS, the file tests/CMakeLists.txt writes with the build's settings.
include("${QV_SETTINGS}")

function(qv_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    string(JOIN " " line ${ARGN})
    # A long build log is cut in the middle when shown: its error lines go first. The matches come
    # back joined by ';', so the log's own ';' (as in "expected ';'") stand aside meanwhile.
    string(ASCII 1 semicolon)
    string(REPLACE ";" "${semicolon}" text "${out}")
    string(REGEX MATCHALL "[^\n]*([Ee]rror|No space|[Cc]annot|[Pp]ermission denied)[^\n]*" causes "${text}")
    string(REPLACE ";" "\n" causes "${causes}")
    string(REPLACE "${semicolon}" ";" causes "${causes}")
    message(FATAL_ERROR "${line} failed (${result}):\n${causes}\n--- whole output:\n${out}")
  endif()
endfunction()

# The compiler cache keys paths relative to the checkout, as scripts/test has it.
if(NOT DEFINED ENV{CCACHE_BASEDIR})
  set(ENV{CCACHE_BASEDIR} "${QV_SOURCE_DIR}")
endif()
if(NOT DEFINED ENV{CCACHE_NOHASHDIR})
  set(ENV{CCACHE_NOHASHDIR} true)
endif()

# Builds take the run's job count, which ctest was told the package tests take.
set(QV_JOBS "$ENV{QV_TEST_JOBS}")
if(NOT QV_JOBS MATCHES "^[1-9][0-9]*$")
  set(QV_JOBS 2)
endif()

# Through the compiler cache, as the main build: the headers compiled alone and the clients are the
# same from run to run.
find_program(QV_CCACHE ccache)
set(QV_LAUNCHER_ARGS)
if(QV_CCACHE)
  set(QV_LAUNCHER_ARGS "-DCMAKE_C_COMPILER_LAUNCHER=${QV_CCACHE}" "-DCMAKE_CXX_COMPILER_LAUNCHER=${QV_CCACHE}")
endif()

set(QV_CONFIGURE_ARGS ${QV_LAUNCHER_ARGS} -G "${QV_GENERATOR}" "-DCMAKE_C_COMPILER=${QV_C_COMPILER}"
  "-DCMAKE_CXX_COMPILER=${QV_CXX_COMPILER}" "-DCMAKE_BUILD_TYPE=${QV_BUILD_TYPE}" ${QV_CACHE_ARGS})
# Qt 6, libtiff and CUPS out of reach, as on a machine without them.
set(QV_WITHOUT_GUI_ARGS -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=TRUE -DCMAKE_DISABLE_FIND_PACKAGE_TIFF=TRUE
  -DCMAKE_DISABLE_FIND_PACKAGE_Cups=TRUE)

# This build folder installed (libraries, headers, package) into Prefix afresh.
function(qv_install_package prefix)
  file(REMOVE_RECURSE "${prefix}")
  qv_run("${CMAKE_COMMAND}" --install "${QV_BUILD_DIR}" --prefix "${prefix}" --component Development)
endfunction()

# What the peers say of a file: its page count (qpdf) into `pages`, and the first words of page 1
# as pdftotext reads them (lines and spaces may break differently) into `first_words`.
function(qv_peer_pages_and_words pdf)
  execute_process(COMMAND qpdf --show-npages "${pdf}" OUTPUT_VARIABLE n OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "qpdf could not count the pages of ${pdf}")
  endif()
  execute_process(COMMAND pdftotext -f 1 -l 1 "${pdf}" - OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  string(REGEX MATCH "^[^ \n]+ [^ \n]+ [^ \n]+ [^ \n]+ [^ \n]+ [^ \n]+" words "${text}")
  if(NOT rc EQUAL 0 OR words STREQUAL "")
    message(FATAL_ERROR "pdftotext gave no text for page 1 of ${pdf}")
  endif()
  set(pages "${n}" PARENT_SCOPE)
  set(first_words "${words}" PARENT_SCOPE)
endfunction()

# Runs a client on QV_PDF (How names the build in messages): its output into `out`, and into
# `pages_and_text` whether it printed the peers' page count and first words (qv_peer_pages_and_words).
function(qv_run_client program how)
  execute_process(COMMAND "${program}" "${QV_PDF}" RESULT_VARIABLE rc OUTPUT_VARIABLE output ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${how}: the client failed (${rc}):\n${output}${err}")
  endif()
  string(FIND "${output}" "pages ${pages}\n" at_pages)
  string(REGEX REPLACE "[ \n]+" " " words "${output}")
  string(FIND "${words}" "text ${first_words}" at_text)
  set(ok TRUE)
  if(at_pages LESS 0 OR at_text LESS 0)
    set(ok FALSE)
  endif()
  set(out "${output}" PARENT_SCOPE)
  set(pages_and_text ${ok} PARENT_SCOPE)
endfunction()
