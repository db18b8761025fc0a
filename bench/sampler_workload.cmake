# The known-shares program of the CPU sampler's tests (tests/cpu_shares.cpp),
# built here too, so that bench/cpu_sampler.py can measure the sampler's
# truth and cost in a build without the tests. It keeps the tests' name for
# the program: the script tells the program's threads by it.
add_executable(sampler_workload ${PROJECT_SOURCE_DIR}/tests/cpu_shares.cpp)
set_target_properties(sampler_workload PROPERTIES OUTPUT_NAME cpu_shares)
cliframe_use_options(sampler_workload)
target_link_libraries(sampler_workload PRIVATE cliframe::cli ${CMAKE_DL_LIBS})
