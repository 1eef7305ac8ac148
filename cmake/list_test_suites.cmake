# Lists the test suites of a GoogleTest executable and writes one CTest test
# per suite into OUTPUT. Called after each build of the executable as
#   cmake -DTEST_EXECUTABLE=... -DTEST_PREFIX=... -DWORKING_DIRECTORY=... -DOUTPUT=... -P <this file>

execute_process(
    COMMAND ${TEST_EXECUTABLE} --gtest_list_tests
    WORKING_DIRECTORY ${WORKING_DIRECTORY}
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result
    TIMEOUT 60)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${errors}")
endif()

# A suite line starts in the first column and ends with "." (or with ".",
# then a comment naming the type parameter); case lines are indented.
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
        set(suite ${CMAKE_MATCH_1})
        string(APPEND content
            "add_test([=[${TEST_PREFIX}.${suite}]=] [=[${TEST_EXECUTABLE}]=] [=[--gtest_filter=${suite}.*]=])\n"
            "set_tests_properties([=[${TEST_PREFIX}.${suite}]=] PROPERTIES WORKING_DIRECTORY [=[${WORKING_DIRECTORY}]=])\n")
    endif()
endforeach()
file(WRITE ${OUTPUT} "${content}")
