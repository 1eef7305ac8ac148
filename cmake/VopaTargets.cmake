# vopa_add_library(<name> <sources...>)
# One folder's library. Sources include project headers by their path from the
# repository root; which folders a file may include is checked by the
# include_layers test (cmake/include_layers.py), not by the include path.
function(vopa_add_library name)
    add_library(${name} ${ARGN})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# vopa_add_proto_library(<name> PROTOS <files...> [LIBS <targets...>])
# Generates lite-runtime C++ for the schema files of the calling folder in one
# protoc run (an import change regenerates every file that may depend on it).
# Files are compiled relative to the repository root, so "a/b/c.proto" gives
# the header "a/b/c.pb.h" and schema files import each other by that path.
function(vopa_add_proto_library name)
    cmake_parse_arguments(ARG "" "" "PROTOS;LIBS" ${ARGN})
    set(generated_root ${PROJECT_BINARY_DIR}/generated)
    set(proto_paths)
    set(generated_sources)
    foreach(file IN LISTS ARG_PROTOS)
        set(path ${CMAKE_CURRENT_SOURCE_DIR}/${file})
        file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
        string(REGEX REPLACE "\\.proto$" "" stem ${relative})
        list(APPEND proto_paths ${path})
        list(APPEND generated_sources ${generated_root}/${stem}.pb.cc ${generated_root}/${stem}.pb.h)
    endforeach()
    add_custom_command(
        OUTPUT ${generated_sources}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${generated_root}
        COMMAND protobuf::protoc --proto_path=${PROJECT_SOURCE_DIR} --cpp_out=${generated_root} ${proto_paths}
        DEPENDS ${proto_paths} protobuf::protoc
        COMMENT "Compiling the message schemas of ${name}"
        VERBATIM
    )
    add_library(${name} ${generated_sources})
    target_include_directories(${name} SYSTEM PUBLIC ${generated_root})
    target_link_libraries(${name} PUBLIC protobuf::libprotobuf-lite ${ARG_LIBS})
endfunction()

# vopa_add_tests(<name> SOURCES <files...> LIBS <targets...>)
# Builds one GoogleTest executable from the *_test.cpp files of a folder and
# registers each of its test suites with CTest as one test,
# "<name>.<suite>": one process runs all the cases of a suite, and
# `ctest -R <suite>` still selects it. The suites are listed after each build.
function(vopa_add_tests name)
    if(NOT VOPA_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)

    set(suites_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
    add_custom_command(TARGET ${name} POST_BUILD
        COMMAND ${CMAKE_COMMAND}
            -DTEST_EXECUTABLE=$<TARGET_FILE:${name}>
            -DTEST_PREFIX=${name}
            -DWORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}
            -DOUTPUT=${suites_file}
            -P ${PROJECT_SOURCE_DIR}/cmake/list_test_suites.cmake
        BYPRODUCTS ${suites_file}
        VERBATIM)

    set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
    file(WRITE ${include_file}
        "if(EXISTS \"${suites_file}\")\n"
        "    include(\"${suites_file}\")\n"
        "else()\n"
        "    add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# vopa_add_tsan_tests(<name> SOURCES <files...> LIBS <targets...> [FILTER <gtest filter>])
# Concurrency stress tests that run again under ThreadSanitizer: the CTest
# test thread_sanitizer_stress configures a build of its own beside the
# calling one, builds only these executables there and runs them (only the
# cases FILTER matches, when given).
function(vopa_add_tsan_tests name)
    cmake_parse_arguments(ARG "" "FILTER" "SOURCES;LIBS" ${ARGN})
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    if(ARG_FILTER)
        set_property(GLOBAL APPEND PROPERTY VOPA_TSAN_TESTS "${folder}/${name}|${ARG_FILTER}")
    else()
        set_property(GLOBAL APPEND PROPERTY VOPA_TSAN_TESTS ${folder}/${name})
    endif()
    if(VOPA_THREAD_SANITIZER)
        add_executable(${name} ${ARG_SOURCES})
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
    endif()
endfunction()
