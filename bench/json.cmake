# Validating and decoding latest-quotes answers of realistic shape.
add_executable(json_decode_bench ${CMAKE_CURRENT_LIST_DIR}/json_decode_bench.cpp)
target_link_libraries(json_decode_bench PRIVATE tallimo_rates benchmark::benchmark_main)
