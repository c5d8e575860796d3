# Tests of the HTTPS client and its trust pool, against the in-process TLS server.
add_executable(tallimo_client_tests
  ${CMAKE_CURRENT_LIST_DIR}/trust_pool_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/https_client_test.cpp)
target_link_libraries(tallimo_client_tests PRIVATE
  tallimo_rates tallimo_test_support OpenSSL::SSL OpenSSL::Crypto GTest::gtest_main)
gtest_discover_tests(tallimo_client_tests)
