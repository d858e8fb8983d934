# build/werb-bench: the drawing benchmark (Google Benchmark). Only in builds
# without sanitizers, where the figures mean something.
if(WERB_BENCH AND NOT WERB_SANITIZE AND NOT WERB_FUZZ)
  find_package(benchmark QUIET)
  if(benchmark_FOUND)
    add_executable(werb-bench ${CMAKE_SOURCE_DIR}/bench/draw_bench.cpp)
    target_link_libraries(werb-bench PRIVATE werbrun benchmark::benchmark)
  else()
    message(STATUS "Google Benchmark not found: no werb-bench")
  endif()
endif()

# build/werb-draw-times: the dark time of each picture of a show folder, for
# the comparison with the page (bench/web-bench).
if(WERB_BENCH AND NOT WERB_SANITIZE AND NOT WERB_FUZZ)
  add_executable(werb-draw-times ${CMAKE_SOURCE_DIR}/bench/show_draw_times.cpp)
  target_link_libraries(werb-draw-times PRIVATE werbrun)
endif()
