# The tests are built by default. Without GoogleTest the build goes on without them and says so,
# so that building and installing needs no test library; -DCIDFILTER_TESTS=OFF leaves them out
# without a word.
if(CIDFILTER_TESTS)
  if(CMAKE_CROSSCOMPILING)
    # No GoogleTest is packaged for the target, so it is built from Debian's sources (googletest).
    if(EXISTS /usr/src/googletest/CMakeLists.txt)
      set(BUILD_GMOCK OFF)
      set(INSTALL_GTEST OFF)
      add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
      # Its warnings are not the project's to mend.
      set_target_properties(gtest gtest_main PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
      # Newer GoogleTest sources name their targets so themselves.
      if(NOT TARGET GTest::gtest)
        add_library(GTest::gtest ALIAS gtest)
        add_library(GTest::gtest_main ALIAS gtest_main)
      endif()
    else()
      message(WARNING "GoogleTest sources not found (Debian package googletest): the tests are "
                      "not built")
      set(CIDFILTER_TESTS OFF)
    endif()
  else()
    find_package(GTest QUIET)
    if(NOT GTest_FOUND)
      message(WARNING "GoogleTest not found (Debian package libgtest-dev): the tests are not "
                      "built. Pass -DCIDFILTER_TESTS=OFF to build without them on purpose.")
      set(CIDFILTER_TESTS OFF)
    endif()
  endif()
endif()
if(CIDFILTER_TESTS)
  enable_testing()
  include(GoogleTest)
  # A cross build without its emulator builds the tests, to be copied to the target or run once
  # the emulator is there; ctest then runs a single test that says what is missing.
  if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    string(CONCAT missing "The tests of this cross build run under ${CIDFILTER_EMULATOR}, which "
           "was not found: install Debian's ${CIDFILTER_EMULATOR_PACKAGE} and configure again, or "
           "run the test programs on the target.")
    message(WARNING "${missing}")
    add_test(NAME tests_need_their_emulator COMMAND sh -c "echo \"$0\"; exit 1" "${missing}")
    set(cid_tests_cannot_run TRUE)
  endif()
endif()

# Code that tests the product (tests, fuzz targets, benchmarks): the project's warnings, and the
# whole tree to include from, test helpers beside the code included.
function(cid_test_code target)
  target_link_libraries(${target} PRIVATE cid_warnings)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

# A test program from the given sources, linked with the test doubles and GoogleTest's main.
function(cid_test_program target)
  add_executable(${target} ${ARGN})
  cid_test_code(${target})
  target_link_libraries(${target} PRIVATE cid_testing GTest::gtest_main)
  if(NOT cid_tests_cannot_run)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
