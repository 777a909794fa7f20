# Installation and the packages a host's build finds the library by:
#   - CMake:      find_package(TalvexaCore) gives the target TalvexaCore::TalvexaCore
#                 and TalvexaCore_SQL_DIR, the folder of the shipped scripts;
#   - pkg-config: talvexa-core.pc (its variable sqldir names the same folder).
# Linux gets libtalvexa_core.so.1 (SONAME) with the development link
# libtalvexa_core.so; Windows gets TalvexaCore.dll, TalvexaCore.lib and
# TalvexaCore.def. The scripts Talvex.*.sql go to share/talvexa-core: the
# host copies them into the folder it runs CreateStructure in.
include(CMakePackageConfigHelpers)

set_target_properties(talvexa_core PROPERTIES EXPORT_NAME TalvexaCore)
if(NOT WIN32)
  set_target_properties(talvexa_core PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
endif()

set(TALVEXA_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/TalvexaCore")
set(TALVEXA_INSTALL_SQLDIR "${CMAKE_INSTALL_DATADIR}/talvexa-core")

install(TARGETS talvexa_core EXPORT TalvexaCoreTargets
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/include/talvexa_core.h" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(FILES ${TALVEXA_SQL_SCRIPTS} DESTINATION "${TALVEXA_INSTALL_SQLDIR}")
if(WIN32)
  install(FILES "${TALVEXA_DEF_FILE}" DESTINATION "${CMAKE_INSTALL_LIBDIR}")
endif()

install(EXPORT TalvexaCoreTargets NAMESPACE TalvexaCore:: DESTINATION "${TALVEXA_INSTALL_CMAKEDIR}")
configure_package_config_file(
  "${CMAKE_CURRENT_LIST_DIR}/TalvexaCoreConfig.cmake.in"
  "${CMAKE_CURRENT_BINARY_DIR}/TalvexaCoreConfig.cmake"
  INSTALL_DESTINATION "${TALVEXA_INSTALL_CMAKEDIR}"
  PATH_VARS TALVEXA_INSTALL_SQLDIR)
write_basic_package_version_file(
  "${CMAKE_CURRENT_BINARY_DIR}/TalvexaCoreConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/TalvexaCoreConfig.cmake"
              "${CMAKE_CURRENT_BINARY_DIR}/TalvexaCoreConfigVersion.cmake"
        DESTINATION "${TALVEXA_INSTALL_CMAKEDIR}")

# The .pc file finds its prefix from its own place, so an installed tree can
# be moved (or installed with --prefix) and still be found.
set(TALVEXA_INSTALL_PKGCONFIGDIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
if(IS_ABSOLUTE "${TALVEXA_INSTALL_PKGCONFIGDIR}")
  set(TALVEXA_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH _talvexa_pc_up "/root/${TALVEXA_INSTALL_PKGCONFIGDIR}" "/root")
  string(REGEX REPLACE "/$" "" _talvexa_pc_up "${_talvexa_pc_up}")
  set(TALVEXA_PC_PREFIX "\${pcfiledir}/${_talvexa_pc_up}")
endif()
foreach(dir LIBDIR INCLUDEDIR DATADIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(TALVEXA_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(TALVEXA_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
set(TALVEXA_PC_LIBNAME "talvexa_core")
if(WIN32)
  set(TALVEXA_PC_LIBNAME "TalvexaCore")
endif()
configure_file("${CMAKE_CURRENT_LIST_DIR}/talvexa-core.pc.in" "${CMAKE_CURRENT_BINARY_DIR}/talvexa-core.pc" @ONLY)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/talvexa-core.pc" DESTINATION "${TALVEXA_INSTALL_PKGCONFIGDIR}")
