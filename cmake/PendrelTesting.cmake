include(GoogleTest)

# pendrel_add_test_dir(<dir> LABEL <label> LIBS <libs...> SOURCES <files...> [OWN_MAIN])
# One test executable per unit: the listed files of <dir> go into the
# executable test_<dir name>, registered with CTest under <label>. OWN_MAIN:
# one of the libraries brings main() (e.g. to create a QApplication).
function(pendrel_add_test_dir dir)
  cmake_parse_arguments(ARG "OWN_MAIN" "LABEL" "LIBS;SOURCES" ${ARGN})
  get_filename_component(unit ${dir} NAME)
  list(TRANSFORM ARG_SOURCES PREPEND ${dir}/)
  set(name test_${unit})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  if(NOT ARG_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_compile_definitions(${name} PRIVATE PENDREL_TEST_DATA_DIR="${PENDREL_TEST_DATA_DIR}")
  pendrel_enable_warnings(${name})
  gtest_discover_tests(${name} PROPERTIES LABELS "${ARG_LABEL}" DISCOVERY_TIMEOUT 60)
endfunction()
