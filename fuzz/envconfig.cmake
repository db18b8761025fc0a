cliframe_fuzz(envconfig SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/envconfig_fuzz.cpp DEPS cliframe::envconfig)
