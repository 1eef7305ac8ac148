# Configures a ThreadSanitizer build of the project beside the calling build,
# builds only the stress tests and runs them. Called by ctest as
#   cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DGENERATOR=... [-DLAUNCHER=...] -DTESTS=<folder/name[|gtest filter],...> -P <this file>
# and, with -DBUILD_ONLY=ON, by the target thread_sanitizer_build, which only builds.

string(REPLACE "," ";" tests "${TESTS}")
set(targets)
foreach(test IN LISTS tests)
    string(REGEX REPLACE "\\|.*" "" binary "${test}")
    get_filename_component(target ${binary} NAME)
    list(APPEND targets ${target})
endforeach()

set(launcher_args)
if(LAUNCHER)
    list(APPEND launcher_args -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER} -DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER})
endif()

execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G ${GENERATOR}
        -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" -DVOPA_THREAD_SANITIZER=ON -DVOPA_BUILD_TESTS=ON
        -DVOPA_BUILD_BENCHMARKS=OFF ${launcher_args}
        # Optimised code is where its compile time goes: a precompiled header
        # saves less than it takes to build.
        -DVOPA_PRECOMPILE_HEADERS=OFF
    OUTPUT_QUIET
    RESULT_VARIABLE result)
if(result)
    message(FATAL_ERROR "Configuring the ThreadSanitizer build failed: ${result}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} --target ${targets} RESULT_VARIABLE result)
if(result)
    message(FATAL_ERROR "Building the ThreadSanitizer tests failed: ${result}")
endif()
if(BUILD_ONLY)
    return()
endif()

foreach(test IN LISTS tests)
    set(filter)
    if(test MATCHES "^([^|]*)\\|(.*)$")
        set(test ${CMAKE_MATCH_1})
        set(filter --gtest_filter=${CMAKE_MATCH_2})
    endif()
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ${BINARY_DIR}/${test} ${filter}
        RESULT_VARIABLE result)
    if(result)
        message(FATAL_ERROR "The ThreadSanitizer tests ${test} failed: ${result}")
    endif()
endforeach()
