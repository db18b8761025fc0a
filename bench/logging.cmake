# The logging benchmark: our JSON and text formats beside raw write(2) and
# spdlog (Debian's libspdlog-dev, used here only as the comparison peer).
find_package(spdlog REQUIRED)
cliframe_bench(logging SOURCES logging_bench.cpp DEPS cliframe::log cliframe::structlog spdlog::spdlog)
# A record dropped by its level, through the default logger and a held one.
cliframe_bench(dropped_record SOURCES dropped_record_bench.cpp DEPS cliframe::log)
