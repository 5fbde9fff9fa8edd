# Helpers that every directory uses to declare its library, tests and benchmarks.

# engine_library(<name> [DEPS libs...])
# A static library from every .cpp file of the calling directory and its
# concern folders (runtime/memory/, movie/display/, ...), leaving out their
# tests/ and fuzz/ folders.
function(engine_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/(tests|fuzz)/")
  if(sources)
    add_library(${name} STATIC ${sources})
  else()
    add_library(${name} INTERFACE)
  endif()
  if(sources)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# engine_add_test(<name> SOURCES files... [LIBS libs...])
# One test program, registered with CTest twice: once for each engine
# revision, chosen by the ENGINE_REVISION environment variable that the
# shared test main reads before anything is allocated.
function(engine_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} test_support GTest::gtest Threads::Threads)
  foreach(revision base later)
    add_test(NAME ${name}.${revision} COMMAND ${name})
    set_tests_properties(${name}.${revision} PROPERTIES
      ENVIRONMENT "ENGINE_REVISION=${revision}"
      LABELS "${revision};${ARG_LABELS}")
  endforeach()
endfunction()

# engine_test_directory(<prefix> LIBS libs... [EXCLUDE regex])
# Every tests/*Test.cpp file of the calling directory and its concern folders
# becomes its own test program <prefix>_<FileName>, so adding a test file
# needs no CMake edit. EXCLUDE leaves out the files whose path matches (a
# folder whose tests need another library declares them itself).
function(engine_test_directory prefix)
  cmake_parse_arguments(ARG "" "EXCLUDE" "LIBS" ${ARGN})
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  list(FILTER tests INCLUDE REGEX "/tests/[^/]*Test\\.cpp$")
  if(ARG_EXCLUDE)
    list(FILTER tests EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  foreach(test ${tests})
    get_filename_component(stem ${test} NAME_WE)
    engine_add_test(${prefix}_${stem} SOURCES ${test} LIBS ${ARG_LIBS})
  endforeach()
endfunction()

# engine_fuzz_target(<name> SOURCE file LIBS libs...)
# A libFuzzer program fuzz_<name> from one source, in fuzz builds only; its
# seeds go to seeds/fuzz_<name>/ and its dictionary to seeds/fuzz_<name>.dict. The
# libraries it links were compiled with the same sanitizers, allocator
# poisoning and coverage feedback (see the top-level ENGINE_FUZZ).
function(engine_fuzz_target name)
  cmake_parse_arguments(ARG "" "SOURCE" "LIBS" ${ARGN})
  if(NOT ENGINE_FUZZ)
    return()
  endif()
  add_executable(fuzz_${name} ${ARG_SOURCE})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS})
  # Its seeds and dictionary (tests/support/seeds) are written beside it.
  add_dependencies(fuzz_${name} seed_corpus)
endfunction()

# engine_program(<target>)
# Link settings of a program that users run, not of tests or benchmarks of
# the Google Benchmark kind: the C++ runtime is linked in, so that a start
# loads and relocates no libstdc++ of its own (most of a short run's loading
# time: every one of its symbol references is looked up at start), and the
# linker optimises the symbol tables. Sanitizer builds keep the shared
# runtime their interceptors expect. A program that links a shared library
# written in C++ must not use this: two copies of the runtime would meet.
function(engine_program target)
  if(NOT ENGINE_SANITIZE)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,-O1)
  endif()
endfunction()
