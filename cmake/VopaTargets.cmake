# vopa_add_tests(<name> SOURCES <files...> LIBS <targets...>)
# Builds one GoogleTest executable from the *_test.cpp files of a folder and
# registers each of its tests with CTest.
function(vopa_add_tests name)
    if(NOT VOPA_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()
