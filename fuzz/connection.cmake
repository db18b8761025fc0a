cliframe_fuzz(connection SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/connection_fuzz.cpp DEPS cliframe::cli cliframe::http)
