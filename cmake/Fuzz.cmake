# libFuzzer build (scripts/fuzz): -DSELVARAN_FUZZ=ON with clang. Everything of the
# project is built with AddressSanitizer and UndefinedBehaviorSanitizer (undefined
# behaviour stops the run; fuzz/ubsan-ignorelist.txt names the one check left out) and
# with libFuzzer's coverage; fuzz/ adds the targets. Built lightly optimised: the
# sanitizers make full optimisation of the registrations slow to compile.
option(SELVARAN_FUZZ "Build the libFuzzer targets (clang, ASan + UBSan)" OFF)
if(SELVARAN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "SELVARAN_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++-14)")
  endif()
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fsanitize=fuzzer-no-link
                      -fno-omit-frame-pointer
                      -fsanitize-ignorelist=${CMAKE_SOURCE_DIR}/fuzz/ubsan-ignorelist.txt)
  add_link_options(-fsanitize=address,undefined)
endif()
