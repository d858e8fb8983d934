# Read by cpack (CPACK_PROJECT_CONFIG_FILE) once the programs are built: the
# package's Depends, worked out by dpkg-shlibdeps from the shared libraries
# that the programs and werbpic's module link, on the release it is built on.
# (CPack's own search, CPACK_DEBIAN_PACKAGE_SHLIBDEPS, would also give the
# package maintainer scripts that run ldconfig for the module, which lies
# outside the linker's search path and needs none.)
if(CPACK_GENERATOR STREQUAL "DEB")
  set(dir "${CPACK_WERB_BUILD_DIR}/shlibdeps")
  file(REMOVE_RECURSE "${dir}")
  file(WRITE "${dir}/debian/control" "Source: werbshow\n\nPackage: werbshow\nArchitecture: any\n")
  execute_process(COMMAND dpkg-shlibdeps -O ${CPACK_WERB_BINARIES}
    WORKING_DIRECTORY "${dir}"
    OUTPUT_VARIABLE depends ERROR_VARIABLE errors RESULT_VARIABLE failed)
  if(failed OR NOT depends MATCHES "^shlibs:Depends=")
    message(FATAL_ERROR "dpkg-shlibdeps failed: ${errors}")
  endif()
  string(REGEX REPLACE "^shlibs:Depends=([^\n]*).*" "\\1" depends "${depends}")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")
endif()
