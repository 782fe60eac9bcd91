# Compiler options for the project's own targets, linked PRIVATE so that they never reach others.
add_library(pairfold_options INTERFACE)
target_compile_options(pairfold_options INTERFACE
  -Wall -Wextra -Wpedantic
  -Wshadow            # a local hiding another is a bug waiting here
  -Wconversion        # catches a silent long double -> double narrowing, the commonest exactness bug
  -Wsign-conversion
  -Wold-style-cast
  -Wnon-virtual-dtor
)
if(PAIRFOLD_WERROR)
  target_compile_options(pairfold_options INTERFACE -Werror)
endif()

if(PAIRFOLD_SANITIZE)
  # Applied globally so that every object, tests included, is instrumented alike.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(PAIRFOLD_TSAN)
  if(PAIRFOLD_SANITIZE OR PAIRFOLD_FUZZ)
    message(FATAL_ERROR "PAIRFOLD_TSAN cannot be combined with AddressSanitizer: build it on its own")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(PAIRFOLD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "PAIRFOLD_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  # Coverage instrumentation for libFuzzer everywhere, with the two sanitizers the fuzzer relies on.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Seconds a test may take before it counts as hung, so that a hang fails fast instead of after CTest's
# default of 25 minutes. The sanitizers slow a test down (ThreadSanitizer 5 to 15 times).
if(PAIRFOLD_TSAN)
  set(PAIRFOLD_TEST_TIMEOUT 600)
elseif(PAIRFOLD_SANITIZE OR PAIRFOLD_FUZZ)
  set(PAIRFOLD_TEST_TIMEOUT 300)
else()
  set(PAIRFOLD_TEST_TIMEOUT 60)
endif()
