# Reading ordinary images and turning them into pictures, for werbpic encode,
# the tests and the benchmarks. (Included after werbpic.cmake: the includes
# run in name order.)
pkg_check_modules(WERB_IMAGE_LIBS REQUIRED IMPORTED_TARGET libjpeg libgif
  libwebp libwebpdemux libtiff-4 libheif libjxl libjxl_threads libexif lcms2)
# SDL2 for BMP: only its headers; the library is opened when a BMP comes.
pkg_check_modules(WERB_IMAGE_SDL2 REQUIRED sdl2)
add_library(werbimage STATIC
  ${CMAKE_SOURCE_DIR}/src/tools/image/colour.cpp
  ${CMAKE_SOURCE_DIR}/src/tools/image/image_io.cpp
  ${CMAKE_SOURCE_DIR}/src/tools/image/input.cpp
  ${CMAKE_SOURCE_DIR}/src/tools/image/netpbm.cpp
  ${CMAKE_SOURCE_DIR}/src/tools/image/resample.cpp
  ${CMAKE_SOURCE_DIR}/src/tools/image/quantise.cpp
  ${CMAKE_SOURCE_DIR}/src/tools/image/refine.cpp
  ${CMAKE_SOURCE_DIR}/src/tools/image/run_length.cpp
  ${CMAKE_SOURCE_DIR}/src/tools/image/make_picture.cpp
  ${CMAKE_SOURCE_DIR}/src/tools/image/webp.cpp
  ${CMAKE_SOURCE_DIR}/src/tools/image/tiff.cpp
  ${CMAKE_SOURCE_DIR}/src/tools/image/heif.cpp
  ${CMAKE_SOURCE_DIR}/src/tools/image/jxl.cpp
  ${CMAKE_SOURCE_DIR}/src/tools/image/orientation.cpp
  ${CMAKE_SOURCE_DIR}/src/tools/image/colour_profile.cpp
)
target_include_directories(werbimage PUBLIC ${CMAKE_SOURCE_DIR}/src/tools)
# The dithers' inner loops gain from vectorising.
target_compile_options(werbimage PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O3>)
target_include_directories(werbimage PRIVATE ${WERB_IMAGE_SDL2_INCLUDE_DIRS})
find_package(Threads REQUIRED)
target_link_libraries(werbimage PUBLIC werbpc PNG::PNG PkgConfig::WERB_IMAGE_LIBS Threads::Threads
  ${CMAKE_DL_LIBS})
target_link_libraries(werbpic PRIVATE werbimage)

# The tests are defined after this file; link them once they are. They make
# their animated and tagged WebP fixtures with libwebpmux.
if(WERB_TESTS)
  pkg_check_modules(WERB_TEST_IMAGE_LIBS REQUIRED IMPORTED_TARGET libwebpmux)
  cmake_language(DEFER CALL target_link_libraries werb-tests PRIVATE werbimage
    PkgConfig::WERB_TEST_IMAGE_LIBS)
endif()

# The images of the demo show and of the quality benchmark.
add_executable(werb-scenes ${CMAKE_SOURCE_DIR}/src/demo/scenes.cpp)
target_link_libraries(werb-scenes PRIVATE werbimage)

# The quality measure of bench/encode-quality (S-CIELAB): a library, tested
# with the rest, and build/werb-quality.
if(WERB_TESTS OR WERB_BENCH)
  add_library(werbscielab STATIC ${CMAKE_SOURCE_DIR}/bench/scielab.cpp)
  target_include_directories(werbscielab PUBLIC ${CMAKE_SOURCE_DIR}/bench)
  target_compile_options(werbscielab PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O3>)
  target_link_libraries(werbscielab PUBLIC werbimage)
endif()
if(WERB_TESTS)
  cmake_language(DEFER CALL target_link_libraries werb-tests PRIVATE werbscielab)
endif()
if(WERB_BENCH)
  add_executable(werb-quality ${CMAKE_SOURCE_DIR}/bench/quality.cpp)
  target_link_libraries(werb-quality PRIVATE werbscielab)
endif()
# libstdc++ linked in: werbpic starts in 4 ms instead of 6, a fifth of an
# encode's time.
if(NOT WERB_SANITIZE)
  target_link_options(werbpic PRIVATE -static-libstdc++ -static-libgcc)
endif()

# libFuzzer target for reading images (see fuzz.cmake).
if(WERB_FUZZ)
  target_compile_options(werbimage PRIVATE -fsanitize=fuzzer-no-link ${WERB_FUZZ_FLAGS})
  add_executable(werb-fuzz-image ${CMAKE_SOURCE_DIR}/fuzz/image_fuzz.cpp)
  target_compile_options(werb-fuzz-image PRIVATE -fsanitize=fuzzer ${WERB_FUZZ_FLAGS})
  target_link_options(werb-fuzz-image PRIVATE -fsanitize=fuzzer ${WERB_FUZZ_FLAGS})
  target_link_libraries(werb-fuzz-image PRIVATE werbimage werbcore werbpc)
endif()
