cliframe_fuzz(duration SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/duration_fuzz.cpp DEPS cliframe::base)
