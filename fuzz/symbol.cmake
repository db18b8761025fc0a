cliframe_fuzz(symbol SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/symbol_fuzz.cpp DEPS cliframe::cli cliframe::http cliframe::prof fmt::fmt-header-only)
