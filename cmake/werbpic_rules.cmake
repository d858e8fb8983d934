# The picture format's rules as werbpic check tells them; also fuzzed.
add_library(werbinspect STATIC ${CMAKE_SOURCE_DIR}/src/tools/rules/picture_rules.cpp)
target_include_directories(werbinspect PUBLIC ${CMAKE_SOURCE_DIR}/src/tools)
target_link_libraries(werbinspect PUBLIC werbcore)
target_link_libraries(werbpic PRIVATE werbinspect)

# libFuzzer targets for check's reading and for encode's sizing, scaling and
# dithering (see fuzz.cmake).
if(WERB_FUZZ)
  target_compile_options(werbinspect PRIVATE -fsanitize=fuzzer-no-link ${WERB_FUZZ_FLAGS})
  foreach(name check encode)
    add_executable(werb-fuzz-${name} ${CMAKE_SOURCE_DIR}/fuzz/${name}_fuzz.cpp)
    target_compile_options(werb-fuzz-${name} PRIVATE -fsanitize=fuzzer ${WERB_FUZZ_FLAGS})
    target_link_options(werb-fuzz-${name} PRIVATE -fsanitize=fuzzer ${WERB_FUZZ_FLAGS})
    target_link_libraries(werb-fuzz-${name} PRIVATE werbinspect werbimage werbrun)
  endforeach()
endif()

# The tests hold check's reading against the walk it had before (see
# tests/picture_rules_test.cpp).
if(WERB_TESTS)
  cmake_language(DEFER CALL target_link_libraries werb-tests PRIVATE werbinspect)
endif()
