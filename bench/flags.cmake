# The parser beside CLI11 (the peer's declaration is in peers/).
cliframe_bench(flags SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/flags_bench.cpp DEPS cliframe::flags CLI11::CLI11)
