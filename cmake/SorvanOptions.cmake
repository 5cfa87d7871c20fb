# Build options shared by every target of the project.
option(SORVAN_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
option(SORVAN_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(SORVAN_TSAN "Build with ThreadSanitizer (exclusive with SORVAN_SANITIZE)" OFF)
option(SORVAN_FUZZ "Build libFuzzer targets (needs clang)" OFF)
option(SORVAN_BENCH "Build the benchmarks under bench/" ON)

if(SORVAN_SANITIZE AND SORVAN_TSAN)
    message(FATAL_ERROR "SORVAN_SANITIZE and SORVAN_TSAN cannot be combined")
endif()

add_library(sorvan_options INTERFACE)
add_library(Sorvan::options ALIAS sorvan_options)
target_compile_options(sorvan_options INTERFACE -Wall -Wextra -ffp-contract=off)
if(SORVAN_WARNINGS_AS_ERRORS)
    target_compile_options(sorvan_options INTERFACE -Werror)
    # GCC 12 at -O3 warns about copies and frees inside inlined std::string and std::vector
    # code that cannot happen (its -Wrestrict, -Wstringop-overflow and -Wfree-nonheap-object
    # false alarms); they stay warnings, not errors.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(sorvan_options INTERFACE -Wno-error=restrict
                               -Wno-error=stringop-overflow -Wno-error=free-nonheap-object)
    endif()
endif()

if(SORVAN_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
if(SORVAN_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()
