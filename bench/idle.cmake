# The idle cost of `basic sleep`: resident memory beside coreutils sleep, and
# the CPU time it takes over ten seconds of one line a second.
cliframe_bench(idle SOURCES idle_bench.cpp DEPS)
target_compile_definitions(idle_bench PRIVATE BASIC_PATH="$<TARGET_FILE:basic>")
add_dependencies(idle_bench basic)
