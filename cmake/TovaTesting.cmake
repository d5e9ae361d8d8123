# tova_add_test(<name> SOURCES <files...> LIBS <targets...> [ENV <VAR=value...>])
# Builds one GoogleTest executable and registers every test case with CTest.
# gtest_discover_tests runs each case in a process of its own, so tests that
# depend on process-wide state (the once-per-process probe, id numbering)
# always start from a freshly loaded plugin.
find_package(GTest REQUIRED)
include(GoogleTest)

function(tova_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  set(env "")
  if(TARGET scriptedoci)
    list(APPEND env "TOVAOCI_OCI_LIBRARY=$<TARGET_FILE:scriptedoci>")
  endif()
  list(APPEND env ${T_ENV})
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${env}")
endfunction()
