# Start-up of basic beside a bare C++ program, whole processes in loops.
add_executable(startup_bare ${CMAKE_CURRENT_SOURCE_DIR}/startup_bare.cpp)
add_executable(startup_bench ${CMAKE_CURRENT_SOURCE_DIR}/startup_bench.cpp)
target_compile_definitions(startup_bench PRIVATE BASIC_PATH="$<TARGET_FILE:basic>" BARE_PATH="$<TARGET_FILE:startup_bare>")
add_dependencies(startup_bench basic startup_bare)
