# libFuzzer targets (fuzz/), built with clang in a folder of their own:
#   CC=clang CXX=clang++ cmake -S . -B build/fuzz -DWERB_FUZZ=ON
option(WERB_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(WERB_FUZZ)
  set(WERB_FUZZ_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all
      -fno-omit-frame-pointer)
  # Coverage guides through the show's code; the model and the platform get
  # only the sanitizers (tracing every display memory write would slow each
  # run tenfold and tell nothing about the input).
  target_compile_options(werbcore PRIVATE -fsanitize=fuzzer-no-link ${WERB_FUZZ_FLAGS})
  target_compile_options(werbpc PRIVATE ${WERB_FUZZ_FLAGS})
  target_compile_options(werbplatform PRIVATE ${WERB_FUZZ_FLAGS})
  target_compile_options(werboutputfile PRIVATE ${WERB_FUZZ_FLAGS})
  add_executable(werb-fuzz-decode ${CMAKE_SOURCE_DIR}/fuzz/decode_fuzz.cpp)
  target_compile_options(werb-fuzz-decode PRIVATE -fsanitize=fuzzer ${WERB_FUZZ_FLAGS})
  target_link_options(werb-fuzz-decode PRIVATE -fsanitize=fuzzer ${WERB_FUZZ_FLAGS})
  target_link_libraries(werb-fuzz-decode PRIVATE werbrun)
endif()
