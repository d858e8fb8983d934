# Reading ordinary images and turning them into pictures, for werbpic encode,
# the tests and the benchmarks. (Included after werbpic.cmake: the includes
# run in name order.)
pkg_check_modules(WERB_IMAGE_LIBS REQUIRED IMPORTED_TARGET libjpeg libgif libexif lcms2)
# The rarer kinds' libraries: in werbpic's module werbpic-codecs.so, linked
# into everything else.
pkg_check_modules(WERB_CODEC_LIBS REQUIRED IMPORTED_TARGET libwebp libwebpdemux libtiff-4
  libheif libjxl libjxl_threads)
# SDL2 for BMP: only its headers; the library is opened when a BMP comes.
pkg_check_modules(WERB_IMAGE_SDL2 REQUIRED sdl2)
find_package(Threads REQUIRED)
set(WERB_IMAGE_DIR ${CMAKE_SOURCE_DIR}/src/tools/image)

# What every image program has: the common kinds' readers, the sizing, the
# dithers and the run-length coding.
add_library(werbimage-objects OBJECT
  ${WERB_IMAGE_DIR}/colour.cpp
  ${WERB_IMAGE_DIR}/image_io.cpp
  ${WERB_IMAGE_DIR}/input.cpp
  ${WERB_IMAGE_DIR}/jpeg_chains.cpp
  ${WERB_IMAGE_DIR}/jpeg_coefficients.cpp
  ${WERB_IMAGE_DIR}/netpbm.cpp
  ${WERB_IMAGE_DIR}/resample.cpp
  ${WERB_IMAGE_DIR}/quantise.cpp
  ${WERB_IMAGE_DIR}/refine.cpp
  ${WERB_IMAGE_DIR}/run_length.cpp
  ${WERB_IMAGE_DIR}/make_picture.cpp
  ${WERB_IMAGE_DIR}/orientation.cpp
  ${WERB_IMAGE_DIR}/colour_profile.cpp
)
target_include_directories(werbimage-objects PRIVATE ${WERB_IMAGE_SDL2_INCLUDE_DIRS})
# The readers of WebP, TIFF, HEIC and AVIF, and JPEG XL.
add_library(werbcodec-objects OBJECT
  ${WERB_IMAGE_DIR}/webp.cpp
  ${WERB_IMAGE_DIR}/tiff.cpp
  ${WERB_IMAGE_DIR}/heif.cpp
  ${WERB_IMAGE_DIR}/jxl.cpp
)
set_target_properties(werbcodec-objects PROPERTIES POSITION_INDEPENDENT_CODE ON)
foreach(objects werbimage-objects werbcodec-objects)
  target_include_directories(${objects} PUBLIC ${CMAKE_SOURCE_DIR}/src/tools)
  # The dithers' inner loops gain from vectorising.
  target_compile_options(${objects} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O3>)
  target_link_libraries(${objects} PUBLIC werbpc PNG::PNG PkgConfig::WERB_IMAGE_LIBS
    PkgConfig::WERB_CODEC_LIBS Threads::Threads)
endforeach()

# werbimage, for the tests, the fuzz targets and the other programs: every
# reader linked in.
add_library(werbimage STATIC $<TARGET_OBJECTS:werbimage-objects>
  $<TARGET_OBJECTS:werbcodec-objects> ${WERB_IMAGE_DIR}/codecs_linked.cpp)
# werbpic's own: the rarer kinds from the module, opened when one comes.
add_library(werbimage-loaded STATIC $<TARGET_OBJECTS:werbimage-objects>
  ${WERB_IMAGE_DIR}/codecs_loaded.cpp)
foreach(library werbimage werbimage-loaded)
  target_include_directories(${library} PUBLIC ${CMAKE_SOURCE_DIR}/src/tools)
  target_link_libraries(${library} PUBLIC werbpc PNG::PNG PkgConfig::WERB_IMAGE_LIBS
    Threads::Threads ${CMAKE_DL_LIBS})
endforeach()
target_link_libraries(werbimage PUBLIC PkgConfig::WERB_CODEC_LIBS)

# The module, beside werbpic in the build (and in lib/werbshow/ installed:
# see packaging/install.cmake). Its one exported name is its entry point.
add_library(werbpic-codecs MODULE $<TARGET_OBJECTS:werbcodec-objects>
  ${WERB_IMAGE_DIR}/codecs_module.cpp)
set_target_properties(werbpic-codecs PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON LIBRARY_OUTPUT_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
target_include_directories(werbpic-codecs PRIVATE ${CMAKE_SOURCE_DIR}/src/tools
  $<TARGET_PROPERTY:werbpc,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(werbpic-codecs PRIVATE PkgConfig::WERB_CODEC_LIBS Threads::Threads)
if(NOT WERB_SANITIZE AND NOT WERB_FUZZ)
  # Every name it calls is in its libraries or handed in by werbpic.
  target_link_options(werbpic-codecs PRIVATE -Wl,--no-undefined)
endif()
target_link_libraries(werbpic PRIVATE werbimage-loaded)
add_dependencies(werbpic werbpic-codecs)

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

# The quality measures of bench/encode-quality (S-CIELAB and FLIP): a library, tested
# with the rest, and build/werb-quality.
if(WERB_TESTS OR WERB_BENCH)
  add_library(werbscielab STATIC ${CMAKE_SOURCE_DIR}/bench/scielab.cpp
    ${CMAKE_SOURCE_DIR}/bench/flip.cpp)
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
  # The entropy decoding of a JPEG alone, the floor in bench/encode-speed.
  add_executable(werb-jpeg-floor ${CMAKE_SOURCE_DIR}/bench/jpeg_floor.cpp)
  target_link_libraries(werb-jpeg-floor PRIVATE PkgConfig::WERB_IMAGE_LIBS)
endif()
# libstdc++ linked in: werbpic starts in 4 ms instead of 6, a fifth of an
# encode's time.
if(NOT WERB_SANITIZE)
  target_link_options(werbpic PRIVATE -static-libstdc++ -static-libgcc)
endif()

# libFuzzer target for reading images (see fuzz.cmake).
if(WERB_FUZZ)
  foreach(objects werbimage-objects werbcodec-objects)
    target_compile_options(${objects} PRIVATE -fsanitize=fuzzer-no-link ${WERB_FUZZ_FLAGS})
  endforeach()
  add_executable(werb-fuzz-image ${CMAKE_SOURCE_DIR}/fuzz/image_fuzz.cpp)
  target_compile_options(werb-fuzz-image PRIVATE -fsanitize=fuzzer ${WERB_FUZZ_FLAGS})
  target_link_options(werb-fuzz-image PRIVATE -fsanitize=fuzzer ${WERB_FUZZ_FLAGS})
  target_link_libraries(werb-fuzz-image PRIVATE werbimage werbcore werbpc)
endif()
