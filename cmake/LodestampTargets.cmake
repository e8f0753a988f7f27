# SPDX-License-Identifier: GPL-3.0-or-later
# lodestamp_batch_sources(TARGET SOURCES)
# Compiles the target's sources in batches when LODESTAMP_UNITY is on. A
# source that opens a namespace for the rest of its file would open it for
# the sources batched after it too: it compiles on its own.
function(lodestamp_batch_sources target sources)
  if(NOT LODESTAMP_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
  # A batch includes its sources, so GCC takes a test fixture in an anonymous
  # namespace for one declared in a header and warns about every test on it.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.cpp$")
      file(STRINGS ${source} opens REGEX "^using namespace ")
      if(opens)
        set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endif()
  endforeach()
endfunction()

# lodestamp_test_code(TARGET)
# Test code compiles without optimisation in every build: its time is spent
# in the libraries under test, which keep their build's level, and the
# optimiser would spend more on the test framework's macros than the tests
# run. The precompiled header the tests share is built the same way.
function(lodestamp_test_code target)
  target_compile_options(${target} PRIVATE -O0)
endfunction()

# lodestamp_add_library(NAME DIR <dir> [EXCLUDE <subdirs...>] [LINKS <targets...>])
# One static library per subsystem folder, made of every source below it
# (less excluded subfolders that form libraries of their own). A folder
# without sources yet makes no library.
function(lodestamp_add_library name)
  cmake_parse_arguments(ARG "" "DIR" "EXCLUDE;LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${ARG_DIR}/${excluded}/")
  endforeach()
  if(NOT sources)
    return()
  endif()
  # A subsystem below that has no sources yet makes no library to link.
  foreach(link IN LISTS ARG_LINKS)
    if(link MATCHES "^lodestamp_" AND NOT TARGET ${link})
      list(REMOVE_ITEM ARG_LINKS ${link})
    endif()
  endforeach()
  add_library(${name} STATIC ${sources})
  lodestamp_batch_sources(${name} "${sources}")
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  # Listing the sources as autogen dependencies makes moc run again when a
  # globbed header is added to an existing build.
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON AUTOGEN_TARGET_DEPENDS "${sources}")
  target_precompile_headers(${name} PRIVATE
    <QString> <QByteArray> <QStringList> <QList> <vector> <string> <memory> <mutex>)
endfunction()

# lodestamp_add_test_dir(NAME DIR <dir> | SOURCES <files...> LINKS <targets...>)
# One GoogleTest executable per test folder (or per list of sources); every
# test runs as its own CTest test, headless.
function(lodestamp_add_test_dir name)
  cmake_parse_arguments(ARG "" "DIR" "LINKS;SOURCES" ${ARGN})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h)
  endif()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  lodestamp_batch_sources(${name} "${sources}")
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} lodestamp_testmain GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    LODESTAMP_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    LODESTAMP_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOGEN_TARGET_DEPENDS "${sources}")
  lodestamp_test_code(${name})
  target_precompile_headers(${name} REUSE_FROM lodestamp_testmain)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;LC_ALL=C.UTF-8"
      TIMEOUT 600
      LABELS ${name})
endfunction()

# lodestamp_libraries_first(TARGET)
# The loader looks every symbol of every library up along the program's
# list of libraries, in order. Qt's libraries and the C and C++ runtimes,
# which define nearly all of them, come first, so that a look-up does not
# pass the other libraries it links (Qt DBus and Print Support, the JPEG
# codecs, pugixml) before finding its symbol; that takes a seventh off the
# loader's work before main. A sanitizer's runtime must stay first, so those
# builds keep the linker's order.
function(lodestamp_libraries_first target)
  if(NOT LODESTAMP_SANITIZE)
    target_link_options(${target} PRIVATE
      $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
      -l:libstdc++.so.6 -l:libc.so.6)
  endif()
endfunction()
