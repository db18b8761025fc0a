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
  install(TARGETS ${target} EXPORT cliframeTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  set_property(GLOBAL APPEND PROPERTY CLIFRAME_LIBRARIES ${target})
endfunction()

# cliframe_install_package(): the umbrella target cliframe::cliframe, the
# headers and the CMake package, so that another project can
# find_package(cliframe). Call once, after every module.
function(cliframe_install_package)
  get_property(libraries GLOBAL PROPERTY CLIFRAME_LIBRARIES)
  add_library(cliframe_cliframe INTERFACE)
  add_library(cliframe::cliframe ALIAS cliframe_cliframe)
  set_target_properties(cliframe_cliframe PROPERTIES EXPORT_NAME cliframe)
  target_link_libraries(cliframe_cliframe INTERFACE ${libraries})
  install(TARGETS cliframe_cliframe EXPORT cliframeTargets)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/cliframe/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/cliframe
    FILES_MATCHING PATTERN "*.hpp" PATTERN "testing" EXCLUDE)
  include(CMakePackageConfigHelpers)
  set(dir ${CMAKE_INSTALL_LIBDIR}/cmake/cliframe)
  install(EXPORT cliframeTargets NAMESPACE cliframe:: DESTINATION ${dir})
  # cliframe_add_completions() and its templates, for programs of other projects.
  set(CLIFRAME_COMPLETION_TEMPLATES_DIR ${CMAKE_INSTALL_DATADIR}/cliframe/completions)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/completions/ DESTINATION ${CLIFRAME_COMPLETION_TEMPLATES_DIR}
    FILES_MATCHING PATTERN "*.in")
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/cliframeConfig.cmake.in
    ${PROJECT_BINARY_DIR}/cliframeConfig.cmake INSTALL_DESTINATION ${dir}
    PATH_VARS CLIFRAME_COMPLETION_TEMPLATES_DIR)
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/cliframeConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/cliframeConfig.cmake ${PROJECT_BINARY_DIR}/cliframeConfigVersion.cmake
    ${PROJECT_SOURCE_DIR}/cmake/CliframeCompletions.cmake DESTINATION ${dir})
endfunction()

# cliframe_test(<name> SOURCES <files...> DEPS <targets...>)
# Builds a GoogleTest binary and registers its cases with CTest.
function(cliframe_test name)
  if(NOT CLIFRAME_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # The marker tells the logging facade that this is a test binary, which
  # then starts quiet unless LOG_LEVEL asks otherwise.
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main
    $<TARGET_NAME_IF_EXISTS:cliframe_log_test_marker>)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()

if(CLIFRAME_TESTS)
  include(GoogleTest)
endif()
