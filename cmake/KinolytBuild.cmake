# Compiler flags, sanitizer set-up and the helpers every folder uses to declare its targets.

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # Keep template instances and inline statics local to each shared object so that dlclose
  # really unloads the SDK library.
  add_compile_options(-fno-gnu-unique)
endif()

if(KINOLYT_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(KINOLYT_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(KINOLYT_SANITIZE)
  message(FATAL_ERROR "KINOLYT_SANITIZE must be empty, address or thread")
endif()

if(KINOLYT_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "the fuzz targets need clang (CXX=clang++)")
  endif()
  # Undefined behaviour found by fuzzing ends the run like a crash (clang only logs it by default).
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# kinolyt_library(NAME SOURCES ... [DEPS ...]): a static library of position-independent code,
# used to assemble the shared libraries and linked directly by tests.
function(kinolyt_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# kinolyt_test(NAME SOURCES ... [DEPS ...] [LABELS ...] [ENV ...]): one GoogleTest executable,
# registered with CTest under the label "unit" plus any given labels. Under ThreadSanitizer only
# the tests labelled "tsan" are built.
function(kinolyt_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS;ENV" ${ARGN})
  if(KINOLYT_SANITIZE STREQUAL "thread" AND NOT "tsan" IN_LIST ARG_LABELS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} kinolyt_gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "unit;${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT}
                       ENVIRONMENT "${ARG_ENV}")
endfunction()

# kinolyt_fuzzer(NAME SOURCES ... [DEPS ...]): one libFuzzer target, added to the fuzz_all target.
function(kinolyt_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzz_all ${name})
endfunction()

# kinolyt_bench(NAME SOURCES ... [DEPS ...]): one Google Benchmark executable.
function(kinolyt_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# kinolyt_add_subdirectories(): adds every immediate subfolder that holds a CMakeLists.txt, in
# name order, so that a new subsystem, stand-in, tool or test folder joins the build by existing.
function(kinolyt_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# kinolyt_glob_library(NAME [DEPS ...]): a static library of every .cpp file in the current folder.
function(kinolyt_glob_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    kinolyt_library(${name} SOURCES ${sources} DEPS ${ARG_DEPS})
  else()
    # A folder whose code has not arrived yet: headers only.
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# kinolyt_glob_tests(DEPS ... [LABELS ...] [TSAN file ...]): one test executable per *_test.cpp file
# of the current folder, named after the folder and the file; the files listed under TSAN also get
# the label "tsan" (they are run under ThreadSanitizer in CI).
function(kinolyt_glob_tests)
  cmake_parse_arguments(ARG "" "PREFIX" "DEPS;LABELS;TSAN" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT ARG_PREFIX)
    get_filename_component(ARG_PREFIX ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  endif()
  foreach(src ${tests})
    get_filename_component(base ${src} NAME_WE)
    set(labels ${ARG_LABELS})
    if(${base}.cpp IN_LIST ARG_TSAN)
      list(APPEND labels tsan)
    endif()
    kinolyt_test(${ARG_PREFIX}_${base} SOURCES ${src} DEPS ${ARG_DEPS} LABELS ${labels})
  endforeach()
endfunction()
