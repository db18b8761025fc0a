# Refuses, at configure time and with one message that names the minimum, a
# C++ compiler that cannot build cliframe, rather than letting it fail deep
# in a header. GCC 12 is the oldest GCC the tree is built with; clang needs
# version 15 or newer, since libstdc++'s std::source_location, which every
# logging call uses, is built on __builtin_source_location, which clang 14
# lacks.
set(CLIFRAME_MINIMUM_GCC 12)
set(CLIFRAME_MINIMUM_CLANG 15)

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS CLIFRAME_MINIMUM_GCC)
  message(FATAL_ERROR "cliframe needs GCC ${CLIFRAME_MINIMUM_GCC} or newer, or clang ${CLIFRAME_MINIMUM_CLANG} "
                      "or newer; ${CMAKE_CXX_COMPILER} is GCC ${CMAKE_CXX_COMPILER_VERSION}")
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS CLIFRAME_MINIMUM_CLANG)
  message(FATAL_ERROR "cliframe needs clang ${CLIFRAME_MINIMUM_CLANG} or newer, or GCC ${CLIFRAME_MINIMUM_GCC} "
                      "or newer; ${CMAKE_CXX_COMPILER} is clang ${CMAKE_CXX_COMPILER_VERSION}, which lacks "
                      "__builtin_source_location (needed by std::source_location): configure with "
                      "CXX=clang++-19 or CXX=g++")
endif()
