# Shared build settings and helpers for every folder.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

set(CMAKE_AUTOMOC ON)

function(zolbek_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(ZOLBEK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# zolbek_library(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...] [PCH_QT])
# A static library whose headers are reached by their path from the source root
# (#include "platform/db/uDataSet.h").
function(zolbek_library name)
  cmake_parse_arguments(ARG "PCH_QT" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  zolbek_warnings(${name})
  if(ARG_PCH_QT)
    target_precompile_headers(${name} PRIVATE <QtCore/QtCore> <QtGui/QtGui> <QtWidgets/QtWidgets>)
  endif()
endfunction()

# zolbek_test(<name> SOURCES ... LIBS ...)
# One test executable per library; CTest sees each GoogleTest case. Windows run offscreen; the
# test main sets ZOLBEK_BIN_DIR and ZOLBEK_SOURCE_DIR (tests/support/TestMain.cpp).
function(zolbek_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zolbek_test_main GTest::gtest GTest::gmock)
  zolbek_warnings(${name})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()
