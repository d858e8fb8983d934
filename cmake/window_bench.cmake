# build/werb-window-probe: werbshow measured on an X server (bench/window_bench.sh).
pkg_check_modules(X11 QUIET IMPORTED_TARGET x11 xi)
if(X11_FOUND)
  add_executable(werb-window-probe ${CMAKE_SOURCE_DIR}/bench/window_probe.cpp)
  target_link_libraries(werb-window-probe PRIVATE PkgConfig::X11)
else()
  message(STATUS "Xlib not found: no werb-window-probe")
endif()
