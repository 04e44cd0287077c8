# What `cmake --install` puts under the prefix: the programs, the CMake
# package that finds them and brings the build helpers, and (in the build
# tree) a package a cross build can point datatools_DIR at.
include(CMakePackageConfigHelpers)

# Folders made by the install get 0755 whatever the umask, as Debian expects.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(DATATOOLS_PACKAGE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/datatools"
    CACHE STRING "Where the CMake package goes, relative to the prefix")

install(TARGETS datatools_mkarray datatools_resstamp datatools_run EXPORT datatoolsTargets RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# The catalogue's interface, <datatools/catalogue.h> and .hpp, header-only:
# the imported target datatools::catalogue_interface brings their folder.
install(TARGETS datatools_catalogue_interface EXPORT datatoolsTargets)
install(FILES catalogue/include/datatools/catalogue.h catalogue/include/datatools/catalogue.hpp
        DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/datatools")
install(EXPORT datatoolsTargets NAMESPACE datatools:: DESTINATION "${DATATOOLS_PACKAGE_DIR}")

configure_package_config_file(cmake/datatoolsConfig.cmake.in
  "${PROJECT_BINARY_DIR}/datatoolsConfig.cmake"
  INSTALL_DESTINATION "${DATATOOLS_PACKAGE_DIR}")
# The package holds programs, which any consumer can run whatever it targets.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/datatoolsConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
# The helpers: the file the package includes, the files it includes from
# its own folder, and the source of the object route's template.
set(DATATOOLS_HELPER_FILES datatoolsHelpers.cmake datatoolsObjectProbe.cmake datatoolsPathChecks.cmake
                           datatools_template.c)
list(TRANSFORM DATATOOLS_HELPER_FILES PREPEND "cmake/" OUTPUT_VARIABLE helper_sources)
install(FILES
  "${PROJECT_BINARY_DIR}/datatoolsConfig.cmake"
  "${PROJECT_BINARY_DIR}/datatoolsConfigVersion.cmake"
  ${helper_sources}
  DESTINATION "${DATATOOLS_PACKAGE_DIR}")

# The build folder as a package too: its programs, with the helpers of this
# source tree, for a cross build that takes the build machine's tools.
export(EXPORT datatoolsTargets NAMESPACE datatools:: FILE "${PROJECT_BINARY_DIR}/datatoolsTargets.cmake")
foreach(file IN LISTS DATATOOLS_HELPER_FILES)
  configure_file("cmake/${file}" "${PROJECT_BINARY_DIR}/${file}" COPYONLY)
endforeach()

add_subdirectory(man)

# Debian wants an address in Maintainer; without one (the project has none)
# the .deb says why to lintian. Only an install into /usr (the .deb's) takes
# the note: elsewhere no lintian reads it.
if(NOT WIN32 AND NOT DATATOOLS_MAINTAINER MATCHES "<[^>]+@[^>]+>$")
  set(DATATOOLS_LINTIAN_OVERRIDES "${PROJECT_SOURCE_DIR}/cmake/datatools.lintian-overrides")
  set(DATATOOLS_LINTIAN_FOLDER "${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides")
  install(CODE "
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      file(INSTALL \"${DATATOOLS_LINTIAN_OVERRIDES}\" DESTINATION \"/usr/${DATATOOLS_LINTIAN_FOLDER}\"
           RENAME datatools)
    endif()")
endif()

# Packages: a .deb and a .tar.gz on Linux, a .zip of the Windows programs.
set(CPACK_PACKAGE_VENDOR "The datatools authors")
set(CPACK_PACKAGE_CONTACT "${DATATOOLS_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x86_64)
else()
  set(CPACK_GENERATOR DEB TGZ)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The extended description; CPack puts the summary in front of it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "mkarray writes the bytes of a file (at most 65535) as the source text of one
C array definition; resstamp writes a copy of a file with an 8-byte resource
header in front of it. Both report success with exit status 1. A CMake
package brings one-line helpers that run them as build steps.")
configure_file(cmake/package-epoch.cmake.in "${PROJECT_BINARY_DIR}/package-epoch.cmake" @ONLY)
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/package-epoch.cmake")
include(CPack)
