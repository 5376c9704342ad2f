# selvaran_add_test(<name> SOURCES <files...> [LIBS <targets...>] [ENV <VAR=value...>] [QT_MAIN] [TIMEOUT <s>])
#
# Builds one GoogleTest executable and registers it with CTest. With QT_MAIN the
# executable gets tests/support/QtTestMain.cpp, which creates a QApplication
# (offscreen) before the tests run; otherwise gtest_main is used.
function(selvaran_add_test name)
  cmake_parse_arguments(T "QT_MAIN" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(T_QT_MAIN)
    add_executable(${name} ${T_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/QtTestMain.cpp)
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock Qt5::Widgets ${T_LIBS})
  else()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock ${T_LIBS})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SELVARAN_SOURCE_DIR=${CMAKE_SOURCE_DIR};${T_ENV}")
endfunction()
