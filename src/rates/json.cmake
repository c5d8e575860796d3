# JSON validation and decoding of the latest-quotes answer.
target_sources(tallimo_rates PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/json_validate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json_decode.cpp)
