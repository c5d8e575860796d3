# The HTTPS client, its trust pool and gzip decoding.
target_sources(tallimo_rates PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/gzip_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/https_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trust_pool.cpp)
