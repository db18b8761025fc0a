cliframe_bench(flags SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/flags_bench.cpp DEPS cliframe::flags)
