# Shared build settings and helpers for every folder.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

set(CMAKE_AUTOMOC ON)

# lld links a program with its debug information in a quarter of the time of the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" ZOLBEK_HAVE_LLD)
if(ZOLBEK_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Every unit carries about 100,000 lines of standard and Qt headers however light its own are, so
# the units of each target are compiled in batches (unity build) that share that cost. A unit added
# to a folder joins a batch by itself; two units whose file-local helpers share a name then clash
# in their batch: rename one, or mark the unit SKIP_UNITY_BUILD_INCLUSION. ZOLBEK_UNITY=OFF compiles
# every unit alone, which shows a unit that misses an include.
option(ZOLBEK_UNITY "Compile the units of each target in batches" ON)
set(ZOLBEK_UNITY_BATCH 16 CACHE STRING "Units per batch in a unity build")
set(CMAKE_UNITY_BUILD ${ZOLBEK_UNITY})
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${ZOLBEK_UNITY_BATCH})

function(zolbek_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # A unit in a batch is no longer the main file, so GCC would take its private classes holding
  # file-local types for header classes that break the one-definition rule.
  if(ZOLBEK_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  if(ZOLBEK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# zolbek_library(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A static library whose headers are reached by their path from the source root
# (#include "platform/db/uDataSet.h"). No precompiled headers: measured on the batches, a Qt-wide
# one (370 MB to load per batch) cost twice the compile time it saved.
function(zolbek_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  zolbek_warnings(${name})
endfunction()

# zolbek_books_guard(<target>)
# The books library and whatever is compiled with its flags (its tests, the guard's probes) reach
# no window: ZOLBEK_BOOKS makes every window header of ours stop the build (platform/ui/uWindowLayer.h),
# and cmake/books-guard comes first on the include path with stand-ins for the headers that every
# Qt GUI and widget header includes first, so those stop it too.
function(zolbek_books_guard target)
  target_compile_definitions(${target} PRIVATE ZOLBEK_BOOKS)
  target_include_directories(${target} BEFORE PRIVATE ${PROJECT_SOURCE_DIR}/cmake/books-guard)
endfunction()

# The folder of the test run's database server: its state file (server.txt) and its cluster.
set(ZOLBEK_TEST_SERVER_DIR ${CMAKE_BINARY_DIR}/tests/test-server)

# zolbek_test(<name> SOURCES ... LIBS ... [MAIN <library>])
# One test executable per library; CTest sees each GoogleTest case. Windows run offscreen; the
# test main sets ZOLBEK_BIN_DIR and ZOLBEK_SOURCE_DIR (tests/support/TestMain.cpp).
function(zolbek_test name)
  cmake_parse_arguments(ARG "" "MAIN" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_MAIN)
    set(ARG_MAIN zolbek_test_main)
  endif()
  # A test links the library it tests, built once; compiling the library's units into the test
  # again would cost a second compile of each and test a copy.
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(path ${source} ABSOLUTE)
    string(FIND "${path}" "${PROJECT_SOURCE_DIR}/tests/" at)
    if(NOT at EQUAL 0)
      message(FATAL_ERROR "${name}: ${source} is not a test unit; link its library instead")
    endif()
  endforeach()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${ARG_MAIN} GTest::gtest GTest::gmock)
  zolbek_warnings(${name})
  # Every test of a run shares one database server, started by the run's set-up test and stopped by
  # its clean-up (tests/support/CMakeLists.txt); the tests find it through ZOLBEK_TEST_SERVER.
  add_dependencies(${name} pg_test_server)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               ENVIRONMENT_MODIFICATION "ZOLBEK_TEST_SERVER=set:${ZOLBEK_TEST_SERVER_DIR}"
               FIXTURES_REQUIRED test_server TIMEOUT 300)
endfunction()
