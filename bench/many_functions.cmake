# The program of 20,000 functions in one source file, written at build time
# by bench/many_functions.py, for the exit cost of --profiler-cpu when the
# samples fall in one large unit. bench/baseline/CMakeLists.txt includes
# this file too and builds the same sources on an older revision's libraries.
set(many_functions_generated ${CMAKE_CURRENT_BINARY_DIR}/many_functions_generated.cpp)
add_custom_command(OUTPUT ${many_functions_generated}
                   COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/many_functions.py ${many_functions_generated} 20000
                   DEPENDS ${CMAKE_CURRENT_LIST_DIR}/many_functions.py
                   COMMENT "Writing the 20,000 functions of many_functions")
set(many_functions_sources ${CMAKE_CURRENT_LIST_DIR}/many_functions_main.cpp ${many_functions_generated})
