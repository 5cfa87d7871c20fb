# The crossover design functions of Rindle's function table, compiled into the Rindle library
# itself (from a static archive their registrations would be dropped).
set(rindle_xover_design_sources
    src/Xoverdesign.cpp
    src/butterQ.cpp
    src/combinefilter.cpp
    src/createresamplingfilters.cpp
    src/fconvert.cpp
    src/filtertruncate.cpp
    src/linxover.cpp
    src/lowxover.cpp
    src/multixover.cpp
    src/sresample.cpp
)
list(TRANSFORM rindle_xover_design_sources PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
target_sources(Rindle PRIVATE ${rindle_xover_design_sources})

file(GLOB xover_design_test_sources CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_SOURCE_DIR}/tests/design/*_test.cpp)
if(xover_design_test_sources)
    sorvan_test(RindleXoverDesign_tests SOURCES ${xover_design_test_sources} DEPENDS Rindle)
    target_include_directories(RindleXoverDesign_tests PRIVATE
                               ${CMAKE_SOURCE_DIR}/matlib/core/tests)
    get_property(signal_modules GLOBAL PROPERTY RINDLE_SIGNAL_MODULES)
    foreach(module IN LISTS signal_modules Mavric Kestrin)
        if(TARGET ${module})
            add_dependencies(RindleXoverDesign_tests ${module})
        endif()
    endforeach()
endif()
