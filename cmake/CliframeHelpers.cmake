# One library per module, tests beside the code, every test registered here.

# cliframe_library(<module> SOURCES <files...> [DEPS <targets...>] [PRIVATE_DEPS <targets...>])
# Defines the target cliframe_<module> with the alias cliframe::<module>.
function(cliframe_library module)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  set(target cliframe_${module})
  add_library(${target} ${ARG_SOURCES})
  add_library(cliframe::${module} ALIAS ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${module} OUTPUT_NAME cliframe_${module})
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  set_property(GLOBAL APPEND PROPERTY CLIFRAME_LIBRARIES ${target})
endfunction()

# cliframe_test(<name> SOURCES <files...> DEPS <targets...>)
# Builds a GoogleTest binary and registers its cases with CTest.
function(cliframe_test name)
  if(NOT CLIFRAME_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()

if(CLIFRAME_TESTS)
  include(GoogleTest)
endif()
