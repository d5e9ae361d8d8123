# tova_add_test(<name> SOURCES <files...> LIBS <targets...> [ENV <VAR=value>]
#               [PROPERTIES <test property> <value> ...])
# Builds one GoogleTest executable and registers every test case with CTest.
# gtest_discover_tests runs each case in a process of its own, so tests that
# depend on process-wide state (the once-per-process probe, id numbering)
# always start from a freshly loaded plugin.
if(CMAKE_CROSSCOMPILING)
  # No GoogleTest for the target system is installed: build it from the
  # sources that Debian's googletest package ships.
  find_path(TOVA_GTEST_SOURCE_DIR googletest/CMakeLists.txt
    PATHS /usr/src/googletest NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT TOVA_GTEST_SOURCE_DIR)
    message(FATAL_ERROR "GoogleTest sources not found (Debian package googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${TOVA_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(lib gtest gtest_main gmock gmock_main)
    if(TARGET ${lib} AND NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

function(tova_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV;PROPERTIES" ${ARGN})
  set(present "")
  foreach(src ${T_SOURCES})
    if(IS_ABSOLUTE ${src})
      set(path ${src})
    else()
      set(path ${CMAKE_CURRENT_SOURCE_DIR}/${src})
    endif()
    if(EXISTS ${path} OR src MATCHES "^\\$<")
      list(APPEND present ${src})
    else()
      message(WARNING "${name}: ${src} does not exist")
    endif()
  endforeach()
  set(T_SOURCES ${present})
  if(NOT T_SOURCES)
    # A suite whose folder has no test sources yet.
    message(STATUS "${name}: no sources, skipped")
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  # gtest_discover_tests passes a single ENVIRONMENT entry through, so a
  # suite sets one variable: the OCI library, the scripted OCI by default.
  # Further settings belong in the test fixture.
  list(LENGTH T_ENV env_count)
  if(env_count GREATER 1)
    message(FATAL_ERROR "${name}: ENV takes one VAR=value; set further variables in the fixture")
  endif()
  set(env "${T_ENV}")
  if(NOT env AND TARGET scriptedoci)
    if(WIN32)
      # OCI.dll lies next to the test executables, where Windows looks first.
      set(env "TOVAOCI_OCI_LIBRARY=$<TARGET_FILE_NAME:scriptedoci>")
    else()
      set(env "TOVAOCI_OCI_LIBRARY=$<TARGET_FILE:scriptedoci>")
    endif()
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${env}" ${T_PROPERTIES})
endfunction()
