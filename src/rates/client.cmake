# The HTTPS client, its trust pool and gzip decoding.
target_sources(tallimo_rates PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/certificate_errors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gzip_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/https_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/response.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trust_pool.cpp)
