# The conditioning functions (octave bands, de-reverberation, pre-processing, smoothing, SNR,
# SPL, reflections, crossover estimate). Compiled into the Rindle library itself: from a static
# archive their registrations would be dropped.
set(rindle_conditioning_core_sources
    octavesplit.cpp
    octaveform.cpp
    sincdeverb.cpp
    chebydeverb.cpp
    rcosdeverb.cpp
    initpreprocess.cpp
    preprocess.cpp
    estimatesnr.cpp
    calcspl.cpp
    firstreflect.cpp
    estimatexover.cpp
    smooth.cpp
    InitRoomAvg.cpp
)
list(TRANSFORM rindle_conditioning_core_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/src/)
target_sources(Rindle PRIVATE ${rindle_conditioning_core_sources})

file(GLOB conditioning_core_test_sources CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_LIST_DIR}/tests/cond/*_test.cpp)
if(conditioning_core_test_sources)
    sorvan_test(RindleConditioningCore_tests SOURCES ${conditioning_core_test_sources}
                DEPENDS Rindle)
    target_include_directories(RindleConditioningCore_tests PRIVATE
                               ${CMAKE_SOURCE_DIR}/matlib/core/tests)
    get_property(signal_modules GLOBAL PROPERTY RINDLE_SIGNAL_MODULES)
    foreach(module IN LISTS signal_modules Mavric Kestrin)
        if(TARGET ${module})
            add_dependencies(RindleConditioningCore_tests ${module})
        endif()
    endforeach()
endif()
