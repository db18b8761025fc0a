# The peers the benchmarks compare against, built only with the benchmarks:
# the fwrite floor of start-up, basic's command line on CLI11 (Debian's
# libcli11-dev), and the epoll server that is the HTTP limit.
find_package(CLI11 CONFIG REQUIRED)
add_executable(fwrite_version ${CMAKE_CURRENT_LIST_DIR}/fwrite_version.cpp)
add_executable(cli11_basic ${CMAKE_CURRENT_LIST_DIR}/cli11_basic.cpp)
cliframe_use_options(cli11_basic)
target_include_directories(cli11_basic PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(cli11_basic PRIVATE CLI11::CLI11)
add_executable(epoll_server ${CMAKE_CURRENT_LIST_DIR}/epoll_server.cpp)
cliframe_use_options(epoll_server)
target_link_libraries(epoll_server PRIVATE Threads::Threads)
