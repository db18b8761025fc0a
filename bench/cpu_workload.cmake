# The CPU-bound program the CPU profile's overhead is measured on.
add_executable(cpu_workload ${CMAKE_CURRENT_SOURCE_DIR}/cpu_workload.cpp)
cliframe_use_options(cpu_workload)
target_link_libraries(cpu_workload PRIVATE cliframe::cli)
