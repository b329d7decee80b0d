include(${CMAKE_CURRENT_LIST_DIR}/QuorvelPch.cmake)

# quorvel_layer(NAME DEPS ...): one static library per src/ folder, made of every .cpp in it.
# The link line is the layer's dependency rule: a UI-free layer never lists Qt::Widgets.
# OWN_PCH: the layer's flags differ from the other layers' in a way the shared precompiled headers
# cannot take (a library's -D or -pthread), so it makes its own.
function(quorvel_layer name)
  cmake_parse_arguments(ARG "OWN_PCH" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  target_compile_definitions(${name} PRIVATE QT_NO_KEYWORDS)
  if(ARG_OWN_PCH)
    quorvel_precompile(${name} core OWN)
  elseif("Qt6::Widgets" IN_LIST ARG_DEPS)
    quorvel_precompile(${name} widgets)
  else()
    quorvel_precompile(${name} core)
  endif()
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
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE Qt6::Widgets)
    target_compile_definitions(${name} PRIVATE QUORVEL_TEST_GUI)
  elseif(ARG_GUIAPP)
    target_link_libraries(${name} PRIVATE Qt6::Gui)
    target_compile_definitions(${name} PRIVATE QUORVEL_TEST_GUIAPP)
  endif()
  # Test code is compiled for build speed: the optimisation made for code that is debugged, and
  # line tables for readable backtraces (the libraries under test keep the build type's flags).
  target_compile_options(${name} PRIVATE "$<$<NOT:$<CONFIG:Debug>>:-Og;-g1>")
  # The precompiled headers end with one set of GoogleTest printers for Qt values, so every file
  # sees them: a printer seen by some files and not others would print the same type two ways
  # (and break the one-definition rule).
  # Test files are compiled a few to one unit: most of a test file's time goes into the GoogleTest,
  # Qt and project headers it shares with the others. A file's unit follows from its name alone, so
  # a new file meets only the files of its own unit of eight (helpers of files in one unit need
  # distinct names); executables of a few files are compiled file by file.
  list(LENGTH sources count)
  if(count GREATER_EQUAL 12)
    foreach(source ${sources})
      get_filename_component(file ${source} NAME)
      string(MD5 hash "${file}")
      string(SUBSTRING "${hash}" 0 6 hash)
      math(EXPR unit "0x${hash} % 8")
      set_source_files_properties(${source} PROPERTIES UNITY_GROUP "${name}_${unit}")
    endforeach()
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    # Included into its unit, a test file counts as a header, so a test of a fixture in its
    # anonymous namespace would be reported as one whose base has internal linkage.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  if(ARG_GUI)
    quorvel_precompile(${name} widget_test OWN)
  elseif(count GREATER_EQUAL 6)
    quorvel_precompile(${name} test OWN)
  else()
    target_compile_options(${name} PRIVATE -include ${PROJECT_SOURCE_DIR}/tests/qt_printers.h)
  endif()
  target_compile_definitions(${name} PRIVATE QUORVEL_TEST_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  # The imports' PDF worker lies beside quorvel, not beside the tests: test_main names it.
  target_compile_definitions(${name} PRIVATE QUORVEL_PDF_WORKER_PROGRAM="$<TARGET_FILE:quorvel-pdf-worker>")
  add_dependencies(${name} quorvel-pdf-worker)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()
