# Start-up of the HTTPS client and one loopback exchange beside a bare OpenSSL one.
if(NOT TARGET tallimo_test_support)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/support ${PROJECT_BINARY_DIR}/tests/support)
endif()
add_executable(client_bench ${CMAKE_CURRENT_LIST_DIR}/client_bench.cpp)
target_link_libraries(client_bench PRIVATE
  tallimo_rates tallimo_test_support OpenSSL::SSL OpenSSL::Crypto benchmark::benchmark_main)
