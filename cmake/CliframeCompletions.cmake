# cliframe_add_completions(<target> [NAME <program>] [NO_INSTALL])
#
# Gives the program that <target> builds its bash, zsh and fish completion
# scripts. Each script asks the program itself for the candidates (its
# completion mode), so the scripts never change when the commands do.
#
# NAME is the command users type; it defaults to the target's OUTPUT_NAME,
# else the target's name. The scripts are written, at configure time, to
#   <current binary dir>/completions/bash/<program>
#   <current binary dir>/completions/zsh/_<program>
#   <current binary dir>/completions/fish/<program>.fish
# (that directory is kept in the target's property CLIFRAME_COMPLETION_DIR)
# and, unless NO_INSTALL is given, installed where the shells look for them:
#   <datadir>/bash-completion/completions/<program>
#   <datadir>/zsh/site-functions/_<program>
#   <datadir>/fish/vendor_completions.d/<program>.fish
# Each directory is a cache variable (CLIFRAME_BASH_COMPLETION_DIR,
# CLIFRAME_ZSH_COMPLETION_DIR, CLIFRAME_FISH_COMPLETION_DIR), relative to the
# install prefix or absolute, for systems whose shells look elsewhere (Debian's
# zsh reads /usr/share/zsh/vendor-completions, not /usr/share/zsh/site-functions).
# Fails at configure time when <target> is no executable target or the name
# holds a character other than letters, digits and "._+-".

include(GNUInstallDirs)

# The templates: completions/ of the source tree, next to cmake/; the
# installed package sets CLIFRAME_COMPLETION_TEMPLATES before including this.
if(NOT DEFINED CLIFRAME_COMPLETION_TEMPLATES)
  set(CLIFRAME_COMPLETION_TEMPLATES "${CMAKE_CURRENT_LIST_DIR}/../completions")
endif()
set_property(GLOBAL PROPERTY CLIFRAME_COMPLETION_TEMPLATES "${CLIFRAME_COMPLETION_TEMPLATES}")

set(CLIFRAME_BASH_COMPLETION_DIR "${CMAKE_INSTALL_DATADIR}/bash-completion/completions"
  CACHE STRING "Where cliframe_add_completions() installs bash completion scripts")
set(CLIFRAME_ZSH_COMPLETION_DIR "${CMAKE_INSTALL_DATADIR}/zsh/site-functions"
  CACHE STRING "Where cliframe_add_completions() installs zsh completion functions")
set(CLIFRAME_FISH_COMPLETION_DIR "${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d"
  CACHE STRING "Where cliframe_add_completions() installs fish completion scripts")

function(cliframe_add_completions target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "NO_INSTALL" "NAME" "")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "cliframe_add_completions: unexpected arguments: ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "cliframe_add_completions: no target named ${target}")
  endif()
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "EXECUTABLE")
    message(FATAL_ERROR "cliframe_add_completions: ${target} is no executable")
  endif()
  set(program "${ARG_NAME}")
  if(NOT program)
    get_target_property(program ${target} OUTPUT_NAME)
    if(NOT program)
      set(program ${target})
    endif()
  endif()
  # The name is written into shell code unquoted.
  if(NOT program MATCHES "^[A-Za-z0-9._+-]+$")
    message(FATAL_ERROR "cliframe_add_completions: the program name `${program}' holds characters a shell would read")
  endif()

  get_property(templates GLOBAL PROPERTY CLIFRAME_COMPLETION_TEMPLATES)
  set(CLIFRAME_PROGRAM "${program}")
  string(MAKE_C_IDENTIFIER "${program}" CLIFRAME_PROGRAM_ID)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/completions")
  configure_file("${templates}/completion.bash.in" "${dir}/bash/${program}" @ONLY)
  configure_file("${templates}/completion.zsh.in" "${dir}/zsh/_${program}" @ONLY)
  configure_file("${templates}/completion.fish.in" "${dir}/fish/${program}.fish" @ONLY)
  set_target_properties(${target} PROPERTIES CLIFRAME_COMPLETION_DIR "${dir}")

  if(ARG_NO_INSTALL)
    return()
  endif()
  install(FILES "${dir}/bash/${program}" DESTINATION "${CLIFRAME_BASH_COMPLETION_DIR}")
  install(FILES "${dir}/zsh/_${program}" DESTINATION "${CLIFRAME_ZSH_COMPLETION_DIR}")
  install(FILES "${dir}/fish/${program}.fish" DESTINATION "${CLIFRAME_FISH_COMPLETION_DIR}")
endfunction()
