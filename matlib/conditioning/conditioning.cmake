# The tests of the octave-band, de-reverberation, pre-processing, smoothing, SNR, SPL,
# reflection and crossover-estimate functions (their sources join Rindle with the folder's).
file(GLOB conditioning_core_test_sources CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_LIST_DIR}/tests/cond/*_test.cpp)
if(conditioning_core_test_sources)
    sorvan_test(RindleConditioningCore_tests SOURCES ${conditioning_core_test_sources}
                DEPENDS Rindle)
    target_include_directories(RindleConditioningCore_tests PRIVATE
                               ${CMAKE_SOURCE_DIR}/matlib/core/tests)
    get_property(signal_modules GLOBAL PROPERTY RINDLE_SIGNAL_MODULES)
    foreach(module IN LISTS signal_modules ITEMS Mavric Kestrin)
        if(TARGET ${module})
            add_dependencies(RindleConditioningCore_tests ${module})
        endif()
    endforeach()
endif()
