# `cmake --install` puts the two libraries, their headers (by their path from the checkout's top,
# under include/velquor) and a CMake package in the prefix, so that another project's
# find_package(velquor) gives velquor::qv_base and velquor::qv_gui with what they link.
include(CMakePackageConfigHelpers)

set(QV_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/velquor)
install(TARGETS qv_base qv_gui EXPORT velquorTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
set(QV_HEADER_DIRS)
foreach(dir core filters fonts graphics authoring platform components viewer)
  list(APPEND QV_HEADER_DIRS ${PROJECT_SOURCE_DIR}/${dir})
endforeach()
install(DIRECTORY ${QV_HEADER_DIRS}
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/velquor COMPONENT Development
  FILES_MATCHING PATTERN "*.h")
install(EXPORT velquorTargets NAMESPACE velquor:: DESTINATION ${QV_INSTALL_CMAKEDIR} COMPONENT Development)
# The viewer program is its own component: `--component Development` leaves it out.
if(QV_APP)
  install(TARGETS velquor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
endif()

# The package looks again for what the libraries link, as the build found it.
set(QV_PACKAGE_HAS_CUPS ${CUPS_FOUND})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/velquorConfig.cmake.in
  ${PROJECT_BINARY_DIR}/velquorConfig.cmake INSTALL_DESTINATION ${QV_INSTALL_CMAKEDIR})
install(FILES ${PROJECT_BINARY_DIR}/velquorConfig.cmake DESTINATION ${QV_INSTALL_CMAKEDIR} COMPONENT Development)
