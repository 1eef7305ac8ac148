# Precompiled headers for the libraries nearly every file leans on: the
# standard library, GoogleTest, fmt, libwebrtc, Qt's widgets, protobuf and our
# two largest message schemas. Parsing them is a large part of compiling a test,
# session or window file with the sanitizers.
#
# vopa_precompile_common_headers() is called once, after every folder is
# added. It looks at what each target links (all the way down) and gives the
# target the headers of those libraries. Targets that would see the same
# headers with the same macros share one precompiled header (REUSE_FROM),
# compiled once by a small holder target, vopa_pch_<set>; GCC checks each use
# (-Winvalid-pch) and falls back to the plain headers should a flag differ.
# Only GCC: clang refuses, rather than ignores, a header built with other macros.
include_guard(GLOBAL)

option(VOPA_PRECOMPILE_HEADERS "Precompile the headers of the common libraries (GCC)" ON)

set(VOPA_PCH_STD_HEADERS
    <algorithm> <array> <atomic> <chrono> <condition_variable> <cstdint> <cstring> <deque> <filesystem>
    <functional> <map> <memory> <mutex> <optional> <set> <sstream> <string> <string_view> <thread>
    <unordered_map> <utility> <variant> <vector>)
set(VOPA_PCH_test_HEADERS <gtest/gtest.h> <gmock/gmock.h>)
set(VOPA_PCH_fmt_HEADERS <fmt/format.h>)
set(VOPA_PCH_webrtc_HEADERS
    <api/data_channel_interface.h> <api/make_ref_counted.h> <api/media_stream_interface.h> <api/scoped_refptr.h>
    <api/task_queue/task_queue_base.h> <api/video/video_frame.h> <rtc_base/copy_on_write_buffer.h>
    <rtc_base/logging.h> <rtc_base/socket_address.h> <rtc_base/third_party/sigslot/sigslot.h> <rtc_base/thread.h>)
set(VOPA_PCH_qt_HEADERS
    <QApplication> <QColor> <QCoreApplication> <QDialog> <QElapsedTimer> <QEvent> <QImage> <QLabel>
    <QMainWindow> <QMenu> <QMenuBar> <QObject> <QPixmap> <QPointF> <QPropertyAnimation> <QPushButton>
    <QRect> <QRectF> <QScreen> <QSettings> <QSize> <QString> <QTimer> <QUrl> <QVariant> <QWidget> <QWindow>)
set(VOPA_PCH_proto_HEADERS
    <google/protobuf/arenastring.h> <google/protobuf/extension_set.h> <google/protobuf/generated_message_util.h>
    <google/protobuf/io/coded_stream.h> <google/protobuf/message_lite.h> <google/protobuf/repeated_field.h>
    <proto/connect/service.pb.h> <proto/rtc/session.pb.h>)

# The targets whose headers each set of libraries holds; the first is the one
# a target must link to take them.
set(VOPA_PCH_test_TARGETS GTest::gtest GTest::gmock)
set(VOPA_PCH_fmt_TARGETS fmt::fmt)
set(VOPA_PCH_webrtc_TARGETS tg_owt::tg_owt)
set(VOPA_PCH_qt_TARGETS Qt5::Widgets)
set(VOPA_PCH_proto_TARGETS vopa_proto)

# Every target whose usage requirements (macros, include paths, flags) reach
# the compile of a target linking the given ones, directly or through others.
# $<LINK_ONLY:...> dependencies reach only the link.
function(_vopa_compile_dependencies out)
    set(seen)
    set(pending ${ARGN})
    while(pending)
        list(POP_FRONT pending item)
        if(item MATCHES "^\\$<LINK_ONLY:")
            continue()
        endif()
        string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" item "${item}")
        if(NOT TARGET "${item}")
            continue()
        endif()
        get_target_property(aliased ${item} ALIASED_TARGET)
        if(aliased)
            set(item ${aliased})
        endif()
        if(item IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${item})
        get_target_property(interface_links ${item} INTERFACE_LINK_LIBRARIES)
        foreach(link IN LISTS interface_links)
            if(link AND NOT link MATCHES "-NOTFOUND$")
                list(APPEND pending "${link}")
            endif()
        endforeach()
    endwhile()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The precompiled headers there are, largest first, by the libraries whose
# headers they hold (besides the standard library's). A target takes the
# first whose libraries it all links; one holder more costs a header compile
# and a few hundred megabytes, so a set is here only if many files need it.
set(VOPA_PCH_SETS
    test_fmt_webrtc_qt_proto test_fmt_webrtc_proto test_fmt_webrtc_qt test_fmt_webrtc test_fmt_qt test_fmt
    fmt_webrtc_qt_proto fmt_webrtc_proto fmt_webrtc_qt fmt_qt fmt)

# The name of the set of precompiled headers a target takes, or "".
function(_vopa_pch_set target out)
    set(${out} "" PARENT_SCOPE)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
        return()
    endif()
    get_target_property(imported ${target} IMPORTED)
    get_target_property(options ${target} COMPILE_OPTIONS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(sources ${target} SOURCES)
    # Flags of its own (-fno-sanitize=all) would not match the shared header.
    get_property(common_options DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY COMPILE_OPTIONS)
    if(imported OR NOT "${options}" STREQUAL "${common_options}" OR reused OR own
       OR NOT sources MATCHES "\\.(cpp|cc)(;|$)")
        return()
    endif()

    get_target_property(links ${target} LINK_LIBRARIES)
    _vopa_compile_dependencies(linked ${links})
    # All of the sets are built position-independent, as everything that links
    # Qt is, and with no flags from the libraries but GoogleTest's and Qt's
    # (re2's -pthread would not match).
    get_target_property(pic ${target} POSITION_INDEPENDENT_CODE)
    if(NOT (pic OR "Qt5::Core" IN_LIST linked))
        return()
    endif()
    get_target_property(definitions ${target} COMPILE_DEFINITIONS)
    foreach(dependency IN LISTS linked)
        get_target_property(interface_definitions ${dependency} INTERFACE_COMPILE_DEFINITIONS)
        list(APPEND definitions ${interface_definitions})
        get_target_property(interface_options ${dependency} INTERFACE_COMPILE_OPTIONS)
        if(interface_options AND NOT dependency MATCHES "^(GTest::|Qt5::Core$)")
            return()
        endif()
    endforeach()

    set(libraries)
    foreach(library test fmt webrtc qt proto)
        list(GET VOPA_PCH_${library}_TARGETS 0 library_target)
        if(library_target IN_LIST linked)
            list(APPEND libraries ${library})
        endif()
    endforeach()
    # Our signals namespace needs Qt without its keywords.
    if(NOT "QT_NO_KEYWORDS" IN_LIST definitions)
        list(REMOVE_ITEM libraries qt)
    endif()
    foreach(set IN LISTS VOPA_PCH_SETS)
        string(REPLACE "_" ";" wanted ${set})
        set(missing ${wanted})
        list(REMOVE_ITEM missing ${libraries})
        if(NOT missing)
            set(${out} ${set} PARENT_SCOPE)
            return()
        endif()
    endforeach()
endfunction()

# The holder target that compiles the precompiled header of one set.
function(_vopa_pch_holder set)
    set(holder vopa_pch_${set})
    if(TARGET ${holder})
        return()
    endif()
    set(source ${PROJECT_BINARY_DIR}/generated/precompiled_headers/${holder}.cpp)
    # Written only when changed, so that a new configure rebuilds nothing.
    file(CONFIGURE OUTPUT ${source} CONTENT "// Compiles the precompiled header of ${holder}.\n")
    add_library(${holder} OBJECT ${source})
    string(REPLACE "_" ";" libraries_of_set ${set})
    set(headers ${VOPA_PCH_STD_HEADERS})
    set(libraries)
    foreach(library IN LISTS libraries_of_set)
        list(APPEND headers ${VOPA_PCH_${library}_HEADERS})
        list(APPEND libraries ${VOPA_PCH_${library}_TARGETS})
    endforeach()
    if("qt" IN_LIST libraries_of_set)
        target_compile_definitions(${holder} PRIVATE QT_NO_KEYWORDS)
    endif()
    set_target_properties(${holder} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_link_libraries(${holder} PRIVATE ${libraries})
    target_precompile_headers(${holder} PRIVATE ${headers})
    _vopa_pch_cache_sloppiness(${holder})
endfunction()

# ccache hashes the precompiled header a file uses instead of its headers,
# and only when told to accept that.
function(_vopa_pch_cache_sloppiness target)
    if(NOT CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
        return()
    endif()
    find_program(VOPA_ENV_PROGRAM env REQUIRED)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
        "${VOPA_ENV_PROGRAM};CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;${CMAKE_CXX_COMPILER_LAUNCHER}")
endfunction()

function(_vopa_directory_targets directory out)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        _vopa_directory_targets(${subdirectory} more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(vopa_precompile_common_headers)
    if(NOT VOPA_PRECOMPILE_HEADERS OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        return()
    endif()
    _vopa_directory_targets(${PROJECT_SOURCE_DIR} targets)
    foreach(target IN LISTS targets)
        _vopa_pch_set(${target} set)
        if(NOT set)
            continue()
        endif()
        _vopa_pch_holder(${set})
        set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM vopa_pch_${set})
        _vopa_pch_cache_sloppiness(${target})
        # Files built with flags of their own (-mavx2) cannot use the shared header.
        get_target_property(sources ${target} SOURCES)
        get_target_property(source_dir ${target} SOURCE_DIR)
        foreach(source IN LISTS sources)
            cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir})
            get_source_file_property(source_options ${source} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
            if(source_options)
                set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
            endif()
        endforeach()
    endforeach()
endfunction()
