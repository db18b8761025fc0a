# The instrumented locks beside the standard ones they replace, with the
# contention profiles off (the default) and on.
cliframe_bench(mutex SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mutex_bench.cpp DEPS cliframe::prof)
