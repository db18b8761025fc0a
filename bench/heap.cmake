# The heap sampler's cost and accuracy: one workload built with
# cliframe::heap and without it, and basic without it for start-up and
# idle memory beside basic with it.
if(NOT CLIFRAME_SANITIZE AND NOT CLIFRAME_FUZZ AND NOT CLIFRAME_TCMALLOC)
  find_package(ZLIB REQUIRED)  # the workload reads its gzipped heap profile back
  foreach(variant heap_workload heap_workload_plain)
    add_executable(${variant} ${CMAKE_CURRENT_SOURCE_DIR}/heap_workload.cpp)
    cliframe_use_options(${variant})
    target_link_libraries(${variant} PRIVATE cliframe::prof Threads::Threads ZLIB::ZLIB)
  endforeach()
  target_link_libraries(heap_workload PRIVATE cliframe::heap)
  add_executable(basic_without_heap ${PROJECT_SOURCE_DIR}/examples/signals/main.cpp
                 ${PROJECT_SOURCE_DIR}/examples/signals/sleep.cpp)
  cliframe_use_options(basic_without_heap)
  target_link_libraries(basic_without_heap PRIVATE cliframe::cli)
  target_link_options(basic_without_heap PRIVATE -static-libstdc++ -static-libgcc)
  target_compile_definitions(basic_without_heap PRIVATE BASIC_VERSION="${BASIC_VERSION}" BASIC_BUILD="${BASIC_BUILD}")
endif()
