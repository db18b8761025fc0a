# The profiling facility: trace events, thread dumps, symbol lookup and the
# encoding of CPU profiles, in-process.
cliframe_bench(prof SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/prof_bench.cpp DEPS cliframe::prof)
