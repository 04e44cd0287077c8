# What `cmake --install` puts under the prefix: the two programs, the CMake
# package that finds them and brings the build helpers, and (in the build
# tree) a package a cross build can point datatools_DIR at.
include(CMakePackageConfigHelpers)

set(DATATOOLS_PACKAGE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/datatools"
    CACHE STRING "Where the CMake package goes, relative to the prefix")

install(TARGETS mkarray resstamp EXPORT datatoolsTargets RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(EXPORT datatoolsTargets NAMESPACE datatools:: DESTINATION "${DATATOOLS_PACKAGE_DIR}")

configure_package_config_file(cmake/datatoolsConfig.cmake.in
  "${PROJECT_BINARY_DIR}/datatoolsConfig.cmake"
  INSTALL_DESTINATION "${DATATOOLS_PACKAGE_DIR}")
# The package holds programs, which any consumer can run whatever it targets.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/datatoolsConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES
  "${PROJECT_BINARY_DIR}/datatoolsConfig.cmake"
  "${PROJECT_BINARY_DIR}/datatoolsConfigVersion.cmake"
  cmake/datatoolsHelpers.cmake
  cmake/datatools-run.cmake
  DESTINATION "${DATATOOLS_PACKAGE_DIR}")

# The build folder as a package too: its programs, with the helpers of this
# source tree, for a cross build that takes the build machine's tools.
export(EXPORT datatoolsTargets NAMESPACE datatools:: FILE "${PROJECT_BINARY_DIR}/datatoolsTargets.cmake")
configure_file(cmake/datatools-run.cmake "${PROJECT_BINARY_DIR}/datatools-run.cmake" COPYONLY)
configure_file(cmake/datatoolsHelpers.cmake "${PROJECT_BINARY_DIR}/datatoolsHelpers.cmake" COPYONLY)
