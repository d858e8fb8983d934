# What `cmake --install` (and `make install`, `make deb`) puts where:
#   bin/werbshow, bin/werbpic                  stripped (but in Debug builds)
#   lib/werbshow/werbpic-show                  the window of werbpic show
#   lib/werbshow/werbpic-codecs.so             werbpic's readers of WebP, TIFF, HEIF, JPEG XL
#   share/werbshow/WERBSHOW.COM, WERBnnn.PIC   the DOS show and the demo show
#   share/man/man1/werbshow.1.gz, werbpic.1.gz
#   share/bash-completion/completions/werbpic
#   share/doc/werbshow/copyright
include(GNUInstallDirs)

# The demo show's pictures, made by the programs just built (scripts/demo
# shows them; they are installed beside WERBSHOW.COM). Not in sanitizer or
# fuzzing builds, whose werbpic is many times slower and never installed.
if(NOT WERB_SANITIZE AND NOT WERB_FUZZ)
  set(WERB_DEMO_PICTURES ${CMAKE_BINARY_DIR}/demo-pictures)
  add_custom_command(OUTPUT ${WERB_DEMO_PICTURES}.stamp
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/demo-pictures $<TARGET_FILE:werb-scenes>
            $<TARGET_FILE:werbpic> ${WERB_DEMO_PICTURES}
    COMMAND ${CMAKE_COMMAND} -E touch ${WERB_DEMO_PICTURES}.stamp
    DEPENDS werb-scenes werbpic ${CMAKE_SOURCE_DIR}/scripts/demo-pictures
    COMMENT "Making the demo pictures")
  add_custom_target(werb-demo-pictures ALL DEPENDS ${WERB_DEMO_PICTURES}.stamp)
endif()

install(TARGETS werbshow werbpic RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# werbpic runs it from ../lib/werbshow/ beside its own folder.
install(TARGETS werbpic-show RUNTIME DESTINATION lib/werbshow)
# werbpic opens it from there when a WebP, TIFF, HEIC, AVIF or JPEG XL comes;
# make deb's dependencies come from the libraries it links, as the programs'.
install(TARGETS werbpic-codecs LIBRARY DESTINATION lib/werbshow)
if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  # Stripped whether or not --strip is given: the symbols are a build's
  # business (werbpic 6.8 MB with them, 1.4 MB without).
  install(CODE "
    foreach(program ${CMAKE_INSTALL_BINDIR}/werbshow ${CMAKE_INSTALL_BINDIR}/werbpic
                    lib/werbshow/werbpic-show lib/werbshow/werbpic-codecs.so)
      execute_process(COMMAND ${CMAKE_STRIP} --strip-unneeded
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${program}\"
        RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR \"strip failed on \${program}\")
      endif()
    endforeach()")
endif()

set(WERB_SHARE ${CMAKE_INSTALL_DATADIR}/werbshow)
if(TARGET werbshow-dos)
  install(FILES ${CMAKE_BINARY_DIR}/dos/WERBSHOW.COM DESTINATION ${WERB_SHARE})
endif()
if(TARGET werb-demo-pictures)
  install(DIRECTORY ${WERB_DEMO_PICTURES}/ DESTINATION ${WERB_SHARE}
    FILES_MATCHING PATTERN "WERB*.PIC")
endif()

# The manual pages name the version and the folder of the demo pictures,
# which is known only when installing (cmake --install --prefix).
set(WERB_MAN_DIR ${CMAKE_BINARY_DIR}/man)
install(CODE "
  set(PROJECT_VERSION ${PROJECT_VERSION})
  set(WERB_DATA_DIR \"\${CMAKE_INSTALL_PREFIX}/${WERB_SHARE}\")
  foreach(page werbshow werbpic)
    configure_file(${CMAKE_SOURCE_DIR}/man/\${page}.1.in ${WERB_MAN_DIR}/\${page}.1 @ONLY)
    execute_process(COMMAND gzip -9nf ${WERB_MAN_DIR}/\${page}.1 RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR \"gzip failed on \${page}.1\")
    endif()
  endforeach()")
install(FILES ${WERB_MAN_DIR}/werbshow.1.gz ${WERB_MAN_DIR}/werbpic.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${CMAKE_SOURCE_DIR}/completion/werbpic.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME werbpic)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
# The changes from release to release, in Debian's form, compressed as Debian
# keeps it.
install(CODE "
  execute_process(COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/packaging/changelog
    OUTPUT_FILE ${CMAKE_BINARY_DIR}/changelog.gz RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR \"gzip failed on the changelog\")
  endif()")
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# make deb: build/werbshow_VERSION_amd64.deb, its dependencies worked out by
# dpkg-shlibdeps from the shared libraries the programs link
# (packaging/shlibdeps.cmake). WERB_PACKAGE_CONTACT is the package's
# Maintainer: a packager names themselves.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME werbshow)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen show of 640 x 480, 16-colour pictures")
set(CPACK_PACKAGE_DESCRIPTION
  "werbshow shows the pictures WERB001.PIC to WERB999.PIC beside it, full\n\
screen, one at a time; werbpic makes them from photographs and art, checks\n\
them and plays shows headless. With WERBSHOW.COM, the same show for DOS, and\n\
a demo show.")
set(WERB_PACKAGE_CONTACT
  "werbshow maintainers <maintainers@users.noreply.c-seed-d1d07004.example>"
  CACHE STRING "The package's Maintainer")
set(CPACK_PACKAGE_CONTACT "${WERB_PACKAGE_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_WERB_BUILD_DIR ${CMAKE_BINARY_DIR})
set(CPACK_WERB_BINARIES ${CMAKE_BINARY_DIR}/werbshow ${CMAKE_BINARY_DIR}/werbpic
  ${CMAKE_BINARY_DIR}/werbpic-show ${CMAKE_BINARY_DIR}/werbpic-codecs.so)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/packaging/shlibdeps.cmake)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
include(CPack)
