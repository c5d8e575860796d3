# The bare OpenSSL exchange that whole-process timings of tallimo are compared with
# (bench/whole_process.sh).
add_executable(bare_exchange ${CMAKE_CURRENT_LIST_DIR}/bare_exchange.cpp)
target_link_libraries(bare_exchange PRIVATE OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
if(TALLIMO_STATIC)
  target_link_options(bare_exchange PRIVATE -static)
endif()
