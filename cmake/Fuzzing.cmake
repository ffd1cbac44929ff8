# The fuzzing build: clang's libFuzzer, with the whole build (core included)
# instrumented for coverage and checked by the sanitizers. Include before the
# targets are defined.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "TAVISK_BUILD_FUZZERS needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
endif()
set(TAVISK_SANITIZERS "address,undefined" CACHE STRING "Sanitizers of the fuzzing build (clang -fsanitize= list)")
# Every sanitizer report stops the run, so that libFuzzer keeps the input.
add_compile_options(-fsanitize=fuzzer-no-link,${TAVISK_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_link_options(-fsanitize=${TAVISK_SANITIZERS})
