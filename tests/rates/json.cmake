# Tests of the JSON validation and decoding of the latest-quotes answer.
add_executable(tallimo_rates_json_tests
  ${CMAKE_CURRENT_LIST_DIR}/json_decode_test.cpp)
target_link_libraries(tallimo_rates_json_tests PRIVATE tallimo_rates GTest::gtest_main)
gtest_discover_tests(tallimo_rates_json_tests)
