cliframe_fuzz(attributes SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/attributes_fuzz.cpp DEPS cliframe::base)
