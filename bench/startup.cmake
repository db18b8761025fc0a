# Whole-process start-up in loops, taken in turns, with peak memory.
add_executable(startup_bench ${CMAKE_CURRENT_SOURCE_DIR}/startup_bench.cpp)
cliframe_use_options(startup_bench)
