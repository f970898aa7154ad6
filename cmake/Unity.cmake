# Batched compilation (scripts/test turns it on): sources are compiled several to a file, so the
# headers they share are parsed once per batch instead of once per source; a cold build on two
# cores needs it. The batch files include the sources by their path in the checkout, so the
# compiler cache serves clones elsewhere too.
option(QV_UNITY "Compile each target's sources in batches" OFF)
set(QV_UNITY_BATCH 8 CACHE STRING "Sources per batch when QV_UNITY is on")
# Sources whose file-local helpers share a name with a neighbour's compile alone (one path a line).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/unity-alone.txt)
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/unity-alone.txt QV_UNITY_ALONE REGEX "^[^#]")

function(qv_unity target)
  if(NOT QV_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  # In the top build folder even when velquor is another project's subdirectory: a parent
  # project's build folder beside ours then compiles the very same lines, which the compiler
  # cache serves (tests/package/ClientTest.cmake).
  set(out_dir ${CMAKE_BINARY_DIR}/unity)
  set(index 0)
  set(count 0)
  set(text "")
  set(members "")
  foreach(src IN LISTS sources)
    if(NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE "${src}")
      set(src ${CMAKE_CURRENT_SOURCE_DIR}/${src})
    endif()
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    # Sources with compile settings of their own keep them by compiling alone.
    get_source_file_property(incs ${src} INCLUDE_DIRECTORIES)
    get_source_file_property(defs ${src} COMPILE_DEFINITIONS)
    if(incs OR defs OR rel IN_LIST QV_UNITY_ALONE OR rel MATCHES "^\\.\\.")
      continue()
    endif()
    string(APPEND text "#include \"${rel}\"\n")
    list(APPEND members ${src})
    math(EXPR count "${count} + 1")
    if(count EQUAL QV_UNITY_BATCH)
      _qv_unity_flush()
    endif()
  endforeach()
  if(count GREATER 0)
    _qv_unity_flush()
  endif()
endfunction()

macro(_qv_unity_flush)
  set(batch_file ${out_dir}/${target}_${index}.cpp)
  # Written only when it changes, so a configure run alone rebuilds nothing.
  file(CONFIGURE OUTPUT ${batch_file} CONTENT "${text}" @ONLY)
  set_source_files_properties(${members} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${batch_file})
  math(EXPR index "${index} + 1")
  set(count 0)
  set(text "")
  set(members "")
endmacro()
