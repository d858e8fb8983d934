# The SDL2 window of werbshow.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
add_library(werbsdl STATIC
  ${CMAKE_SOURCE_DIR}/src/front/sdl_front.cpp
  ${CMAKE_SOURCE_DIR}/src/front/sdl_keys.cpp
  ${CMAKE_SOURCE_DIR}/src/front/sdl_show_window.cpp
  ${CMAKE_SOURCE_DIR}/src/front/hid_keys.cpp
)
target_link_libraries(werbsdl PUBLIC werbrun PkgConfig::SDL2 ${CMAKE_DL_LIBS})
# werbshow and the tests are made further on; link them once they exist.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR}
  CALL target_link_libraries werbshow PRIVATE werbsdl)
if(WERB_TESTS)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR}
    CALL target_link_libraries werb-tests PRIVATE werbsdl)
endif()
# werbpic show runs the show in the same window, through werbpic-show: SDL2
# linked into werbpic would slow the start of every other command.
# It makes pictures of images as encode does, and keeps them in a cache
# named by their SHA-256 (Nettle's).
pkg_check_modules(WERB_NETTLE REQUIRED IMPORTED_TARGET nettle)
add_executable(werbpic-show
  ${CMAKE_SOURCE_DIR}/src/tools/window/werbpic_show_main.cpp
  ${CMAKE_SOURCE_DIR}/src/tools/window/show_view.cpp
  ${CMAKE_SOURCE_DIR}/src/tools/window/picture_cache.cpp
  ${CMAKE_SOURCE_DIR}/src/tools/show_dir.cpp
  ${CMAKE_SOURCE_DIR}/src/tools/show_options.cpp
  ${CMAKE_SOURCE_DIR}/src/tools/picture_options.cpp
  ${CMAKE_SOURCE_DIR}/src/tools/image_list.cpp
  ${CMAKE_SOURCE_DIR}/src/tools/options.cpp
  ${CMAKE_SOURCE_DIR}/src/tools/messages.cpp)
target_include_directories(werbpic-show PRIVATE ${CMAKE_SOURCE_DIR}/src/tools
  ${CMAKE_SOURCE_DIR}/src/tools/window)
target_link_libraries(werbpic-show PRIVATE werbsdl werbimage-loaded werboutputfile
  PkgConfig::WERB_NETTLE)
# The cache of werbpic show, tested alone.
if(WERB_TESTS)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL target_sources werb-tests PRIVATE
    ${CMAKE_SOURCE_DIR}/src/tools/window/picture_cache.cpp)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL target_include_directories werb-tests
    PRIVATE ${CMAKE_SOURCE_DIR}/src/tools/window)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL target_link_libraries werb-tests
    PRIVATE PkgConfig::WERB_NETTLE werboutputfile)
endif()
