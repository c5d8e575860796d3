# Tests of the latest-quotes request against the in-process TLS server.
add_executable(tallimo_get_latest_tests ${CMAKE_CURRENT_LIST_DIR}/get_latest_test.cpp)
target_link_libraries(tallimo_get_latest_tests PRIVATE tallimo_rates tallimo_test_support GTest::gtest_main)
gtest_discover_tests(tallimo_get_latest_tests)
