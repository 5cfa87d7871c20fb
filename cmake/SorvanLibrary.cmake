# sorvan_library(<name> [SHARED|STATIC|MODULE|INTERFACE] [DEPENDS <targets>...]
#                [PRIVATE_DEPENDS <targets>...] [TEST_DEPENDS <targets>...])
#
# Declares a library from the conventional folder layout beside the calling CMakeLists.txt:
#   include/   public headers (include/<library>/...)
#   src/       sources and private headers (every *.cpp is compiled)
#   tests/     GoogleTest sources (*_test.cpp), built into <name>_tests and registered with CTest;
#              tests/data/ is passed to the tests as SORVAN_TEST_DATA_DIR.
function(sorvan_library name)
    cmake_parse_arguments(ARG "SHARED;STATIC;MODULE;INTERFACE" ""
                          "DEPENDS;PRIVATE_DEPENDS;TEST_DEPENDS" ${ARGN})
    set(kind SHARED)
    foreach(k STATIC MODULE INTERFACE)
        if(ARG_${k})
            set(kind ${k})
        endif()
    endforeach()

    set(dir ${CMAKE_CURRENT_SOURCE_DIR})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/src/*.cpp ${dir}/src/*.c)
    if(kind STREQUAL "INTERFACE")
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${dir}/include)
        target_link_libraries(${name} INTERFACE sorvan_options ${ARG_DEPENDS})
    else()
        add_library(${name} ${kind} ${sources})
        if(EXISTS ${dir}/include)
            target_include_directories(${name} PUBLIC ${dir}/include)
        endif()
        target_include_directories(${name} PRIVATE ${dir}/src)
        target_link_libraries(${name} PUBLIC sorvan_options ${ARG_DEPENDS}
                              PRIVATE ${ARG_PRIVATE_DEPENDS})
        if(NOT kind STREQUAL "MODULE")
            set_target_properties(${name} PROPERTIES VISIBILITY_INLINES_HIDDEN OFF)
        endif()
        # Coverage feedback for the fuzzers reaches into every library they link, not only
        # into their harness.
        if(SORVAN_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
            target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
        endif()
    endif()

    file(GLOB test_sources CONFIGURE_DEPENDS ${dir}/tests/*_test.cpp)
    if(test_sources)
        sorvan_test(${name}_tests SOURCES ${test_sources} DEPENDS ${name} ${ARG_TEST_DEPENDS})
    endif()
endfunction()

# sorvan_test(<name> SOURCES <files>... [DEPENDS <targets>...])
# A GoogleTest executable registered with CTest; each test runs in the tests/ folder.
function(sorvan_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    find_package(GTest REQUIRED)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE sorvan_options sorvan_testing ${ARG_DEPENDS} GTest::gmock GTest::gtest
                          GTest::gtest_main Threads::Threads)
    target_compile_definitions(${name} PRIVATE
        SORVAN_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
        SORVAN_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
    gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests
                         DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    # Run by CTest after the discovered tests are defined: the environment of every test, and
    # the "threads" label of those that start threads (ThreadTests.cmake).
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
    set(pattern "${SORVAN_THREAD_TESTS_${name}}")
    file(CONFIGURE OUTPUT ${script} CONTENT [=[
set(pattern [[@pattern@]])
foreach(test IN LISTS @name@_TESTS)
    set_tests_properties("${test}" PROPERTIES ENVIRONMENT [[@SORVAN_TEST_ENVIRONMENT@]])
    if(pattern AND test MATCHES "(^|/)(${pattern})")
        set_tests_properties("${test}" PROPERTIES LABELS threads)
    endif()
endforeach()
]=] @ONLY)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

include(ThreadTests)

# Every test runs headless, with OpenBLAS on the calling thread (its own threads are not
# instrumented and only hide ours), and under ThreadSanitizer with the project's suppressions.
set(SORVAN_TEST_ENVIRONMENT "QT_QPA_PLATFORM=offscreen;OPENBLAS_NUM_THREADS=1")
if(SORVAN_TSAN)
    string(APPEND SORVAN_TEST_ENVIRONMENT
           ";TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/tsan.supp:second_deadlock_stack=1")
endif()

find_package(Threads REQUIRED)

# sorvan_fuzz_target(<name> SOURCES <files>... DEPENDS <targets>... [CORPUS <dir>])
# The sources define LLVMFuzzerTestOneInput. With clang and SORVAN_FUZZ=ON this is a libFuzzer
# binary; otherwise it is linked with a replay driver that runs the corpus plus a fixed number
# of seeded mutations of it. Either way it is registered with CTest (label "fuzz") so every
# build exercises the target; the target sorvan_fuzz builds them all.
add_custom_target(sorvan_fuzz)
function(sorvan_fuzz_target name)
    cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;DEPENDS" ${ARGN})
    set(corpus ${ARG_CORPUS})
    if(NOT corpus)
        set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/tests/data/fuzz)
    endif()
    if(SORVAN_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        add_executable(${name} ${ARG_SOURCES})
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        target_link_libraries(${name} PRIVATE sorvan_options ${ARG_DEPENDS})
        # The corpus, then 5000 mutations of it from a fixed seed; what libFuzzer keeps goes to
        # a folder of the build tree, emptied first so that every run is the same.
        add_test(NAME ${name}.replay
                 COMMAND sh -c [[rm -rf "$1" && mkdir -p "$1" && exec "$2" -seed=1 -runs=5000 "$1" "$3"]]
                         sh ${CMAKE_CURRENT_BINARY_DIR}/${name}.found $<TARGET_FILE:${name}>
                         ${corpus})
    else()
        add_executable(${name} ${ARG_SOURCES} ${SORVAN_CMAKE_DIR}/FuzzReplayMain.cpp)
        target_link_libraries(${name} PRIVATE sorvan_options ${ARG_DEPENDS})
        add_test(NAME ${name}.replay COMMAND ${name} ${corpus})
    endif()
    set_tests_properties(${name}.replay PROPERTIES LABELS fuzz)
    add_dependencies(sorvan_fuzz ${name})
endfunction()

# sorvan_benchmark(<name> SOURCES <files>... DEPENDS <targets>...)
# A Google Benchmark executable; built, never run by CTest.
function(sorvan_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    find_package(benchmark REQUIRED)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE sorvan_options sorvan_testing ${ARG_DEPENDS} benchmark::benchmark
                          benchmark::benchmark_main Threads::Threads)
endfunction()

set(SORVAN_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "")
