# Instrumentation of the fuzzing and ThreadSanitizer builds.
#
# Under clang the sanitizer runtimes are linked into executables only; the
# shared libraries take their symbols from the host program when loaded, so
# they cannot be linked with --no-undefined there.
set(KEL_SANITIZER_RUNTIME_IN_HOST OFF)
if(KEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KEL_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  # Every library is instrumented for coverage; only the targets link libFuzzer.
  # vptr checks across plug-ins loaded with RTLD_LOCAL would see one class
  # as two, so they are left out.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=vptr
                      -fno-sanitize-recover=undefined -fno-omit-frame-pointer -gline-tables-only)
  add_link_options(-fsanitize=address,undefined -fno-sanitize=vptr)
  set(KEL_SANITIZER_RUNTIME_IN_HOST ON)
endif()
if(KEL_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(KEL_SANITIZER_RUNTIME_IN_HOST ON)
  endif()
endif()
