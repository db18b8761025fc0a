cliframe_fuzz(handler_framing SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/handler_framing_fuzz.cpp DEPS cliframe::http)
