cliframe_fuzz(line_formats SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/line_formats_fuzz.cpp
  DEPS cliframe::structlog nlohmann_json::nlohmann_json)
