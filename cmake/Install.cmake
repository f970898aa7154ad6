# `cmake --install` puts the libraries, their headers (by their path from the checkout's top, under
# include/velquor) and a CMake package in the prefix, so that another project's find_package(velquor)
# gives velquor::qv_base and, when it was built, velquor::qv_gui with what they link. Each library
# is a component of the package (base, gui) with a targets file of its own: a caller that asks for
# base alone never looks for Qt.
include(CMakePackageConfigHelpers)

set(QV_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/velquor)
install(TARGETS qv_base EXPORT velquorBaseTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/velquor COMPONENT Development)
install(EXPORT velquorBaseTargets NAMESPACE velquor:: DESTINATION ${QV_INSTALL_CMAKEDIR} COMPONENT Development)
if(TARGET qv_gui)
  install(TARGETS qv_gui EXPORT velquorGuiTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
    FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/velquor COMPONENT Development)
  install(EXPORT velquorGuiTargets NAMESPACE velquor:: DESTINATION ${QV_INSTALL_CMAKEDIR} COMPONENT Development)
endif()
# The viewer program is its own component: `--component Development` leaves it out.
if(QV_APP)
  install(TARGETS velquor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
endif()

# The package looks again for what the libraries link, as the build found it.
set(QV_PACKAGE_HAS_GUI ${QV_HAVE_GUI})
set(QV_PACKAGE_HAS_CUPS OFF)
if(QV_HAVE_GUI AND CUPS_FOUND)
  set(QV_PACKAGE_HAS_CUPS ON)
endif()
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/velquorConfig.cmake.in
  ${PROJECT_BINARY_DIR}/velquorConfig.cmake INSTALL_DESTINATION ${QV_INSTALL_CMAKEDIR})
install(FILES ${PROJECT_BINARY_DIR}/velquorConfig.cmake DESTINATION ${QV_INSTALL_CMAKEDIR} COMPONENT Development)
