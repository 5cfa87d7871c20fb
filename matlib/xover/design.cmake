# The tests of the crossover design functions (their sources join Rindle with the folder's).
file(GLOB xover_design_test_sources CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_SOURCE_DIR}/tests/design/*_test.cpp)
if(xover_design_test_sources)
    sorvan_test(RindleXoverDesign_tests SOURCES ${xover_design_test_sources} DEPENDS Rindle)
    target_include_directories(RindleXoverDesign_tests PRIVATE
                               ${CMAKE_SOURCE_DIR}/matlib/core/tests)
    get_property(signal_modules GLOBAL PROPERTY RINDLE_SIGNAL_MODULES)
    foreach(module IN LISTS signal_modules ITEMS Mavric Kestrin)
        if(TARGET ${module})
            add_dependencies(RindleXoverDesign_tests ${module})
        endif()
    endforeach()
endif()
