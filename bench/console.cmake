# Table rendering: drawing the quotes table and measuring display widths.
add_executable(tallimo_console_bench console_bench.cpp)
target_link_libraries(tallimo_console_bench PRIVATE tallimo_console tallimo_rates benchmark::benchmark_main)
