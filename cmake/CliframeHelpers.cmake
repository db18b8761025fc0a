# One library per module, tests beside the code, every test registered here.

# Do not depend on directly: the warnings, sanitizers and fuzzing
# instrumentation of cliframe's own targets. Every target made by the
# helpers below links it privately, and only inside this build (it is not
# exported), so none of it reaches a project that uses cliframe.
add_library(cliframe_options INTERFACE)
target_compile_options(cliframe_options INTERFACE -Wall -Wextra $<$<BOOL:${CLIFRAME_WERROR}>:-Werror>)
# Every function and object in a section of its own, so that a program
# linked with cliframe_lean_link() leaves out what nothing reaches.
target_compile_options(cliframe_options INTERFACE -ffunction-sections -fdata-sections)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # clang leaves out the address index of the debug information, through
  # which libdw finds an address's compile unit, and so its source line.
  target_compile_options(cliframe_options INTERFACE -gdwarf-aranges)
  # Checks at compile time that what a lock guards is touched only with the
  # lock held, from the annotations of base/thread_annotations.hpp.
  target_compile_options(cliframe_options INTERFACE -Wthread-safety)
endif()
if(CLIFRAME_FUZZ)
  # Everything the fuzzers link is instrumented for coverage and checked.
  target_compile_options(cliframe_options INTERFACE
    -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(cliframe_options INTERFACE -fsanitize=address,undefined)
endif()
if(CLIFRAME_SANITIZE)
  target_compile_options(cliframe_options INTERFACE
    -fsanitize=${CLIFRAME_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(cliframe_options INTERFACE -fsanitize=${CLIFRAME_SANITIZE})
  if(CLIFRAME_SANITIZE MATCHES "address")
    # LeakSanitizer (GCC 12's runtime) can crash at exit ("Tracer caught
    # signal 11") reading the dynamic TLS glibc gives a library loaded with
    # dlopen. libdw and libelf have TLS and the profiler loads them on first
    # use, so these builds load them at start, where their TLS is static.
    target_link_options(cliframe_options INTERFACE LINKER:--push-state,--no-as-needed -ldw -lelf LINKER:--pop-state)
  endif()
endif()

# cliframe_use_options(<target>): gives target cliframe's C++ standard and
# build options. The helpers below call it; a target made otherwise (an
# example program, a test support library) calls it itself.
function(cliframe_use_options target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:cliframe_options>)
endfunction()

# cliframe_lean_link(<target>): links a program of this build for a short
# start-up. The sections nothing reaches are left out (--gc-sections over
# the sections above and those of the static C++ run time), and where the
# linker can, the relative relocations are packed (-z pack-relative-relocs,
# binutils 2.38 and glibc 2.36 on): the loader then reads a few hundred
# bytes of bitmaps in place of 24 bytes for each of thousands of pointers.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" CLIFRAME_LINKER_PACKS_RELOCATIONS)
function(cliframe_lean_link target)
  target_link_options(${target} PRIVATE -Wl,--gc-sections
    $<$<BOOL:${CLIFRAME_LINKER_PACKS_RELOCATIONS}>:-Wl,-z,pack-relative-relocs>)
endfunction()

# cliframe_library(<module> SOURCES <files...> [DEPS <targets...>] [PRIVATE_DEPS <targets...>])
# Defines the target cliframe_<module> with the alias cliframe::<module>.
# DEPS are the targets its public headers need; PRIVATE_DEPS those only its
# sources need. Its headers (every .hpp of the module outside testing/) are
# installed with it; C++20 is a usage requirement.
function(cliframe_library module)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  set(target cliframe_${module})
  add_library(${target} ${ARG_SOURCES})
  add_library(cliframe::${module} ALIAS ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${module} OUTPUT_NAME cliframe_${module})
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.hpp)
  list(FILTER headers EXCLUDE REGEX "/testing/")
  target_sources(${target} PUBLIC FILE_SET HEADERS BASE_DIRS ${PROJECT_SOURCE_DIR} FILES ${headers})
  cliframe_use_options(${target})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  install(TARGETS ${target} EXPORT cliframeTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  set_property(GLOBAL APPEND PROPERTY CLIFRAME_LIBRARIES ${target})
endfunction()

# cliframe_install_package(): the umbrella target cliframe::cliframe and the
# CMake package, so that another project can find_package(cliframe) and link
# cliframe::cliframe. Call once, after every module.
function(cliframe_install_package)
  get_property(libraries GLOBAL PROPERTY CLIFRAME_LIBRARIES)
  add_library(cliframe_cliframe INTERFACE)
  add_library(cliframe::cliframe ALIAS cliframe_cliframe)
  set_target_properties(cliframe_cliframe PROPERTIES EXPORT_NAME cliframe)
  target_link_libraries(cliframe_cliframe INTERFACE ${libraries})
  install(TARGETS cliframe_cliframe EXPORT cliframeTargets)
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
  cliframe_use_options(${name})
  # The marker tells the logging facade that this is a test binary, which
  # then starts quiet unless LOG_LEVEL asks otherwise.
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main
    $<TARGET_NAME_IF_EXISTS:cliframe_log_test_marker>)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
