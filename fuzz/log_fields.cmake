cliframe_fuzz(log_fields SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/log_fields_fuzz.cpp
  DEPS cliframe::log nlohmann_json::nlohmann_json)
