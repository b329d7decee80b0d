include(${CMAKE_CURRENT_LIST_DIR}/QuorvelPch.cmake)

# quorvel_layer(NAME DEPS ...): one static library per src/ folder, made of every .cpp in it.
# The link line is the layer's dependency rule: a UI-free layer never lists Qt::Widgets.
function(quorvel_layer name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  target_compile_definitions(${name} PRIVATE QT_NO_KEYWORDS)
  quorvel_pch_switches(switches ${ARG_DEPS})
  quorvel_precompile(${name} ${switches})
endfunction()

# quorvel_tests(NAME LIBS ... [GUI | GUIAPP]): one test executable per tests/ folder, made of every
# test_*.cpp in it; each GoogleTest case becomes its own CTest test. GUI runs the tests under a
# QApplication, GUIAPP under a QGuiApplication (painting and fonts without widgets).
function(quorvel_tests name)
  cmake_parse_arguments(ARG "GUI;GUIAPP" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  add_executable(${name} ${sources} ${PROJECT_SOURCE_DIR}/tests/test_main.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  # One set of GoogleTest printers for Qt values in every file: a printer seen by some files and
  # not others would print the same type two ways (and break the one-definition rule).
  # (forced into every file as the last of the precompiled headers)
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE Qt6::Widgets)
    target_compile_definitions(${name} PRIVATE QUORVEL_TEST_GUI)
  elseif(ARG_GUIAPP)
    target_link_libraries(${name} PRIVATE Qt6::Gui)
    target_compile_definitions(${name} PRIVATE QUORVEL_TEST_GUIAPP)
  endif()
  set(pch_libs ${ARG_LIBS})
  if(ARG_GUI)
    list(APPEND pch_libs Qt6::Widgets)
  elseif(ARG_GUIAPP)
    list(APPEND pch_libs Qt6::Gui)
  endif()
  quorvel_pch_switches(switches ${pch_libs})
  quorvel_precompile(${name} ${switches} TEST EXTRA "${PROJECT_SOURCE_DIR}/tests/qt_printers.h")
  target_compile_definitions(${name} PRIVATE QUORVEL_TEST_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()
