cliframe_fuzz(flags SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/flags_fuzz.cpp DEPS cliframe::flags)
