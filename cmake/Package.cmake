# The Debian package of the program (cpack -G DEB). Its dependencies are
# found, not guessed: the libraries the program links, by dpkg-shlibdeps;
# the client library the program loads at run time by asking dpkg which
# package holds the file found here, and the engine that library loads to
# open a local database file by the client package's version.

# The package that holds `file`, into `variable`; fails when none does.
function(owning_package variable file)
  get_filename_component(real "${file}" REALPATH)
  execute_process(COMMAND dpkg-query -S "${real}" OUTPUT_VARIABLE owners RESULT_VARIABLE failed
                  ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed OR owners STREQUAL "")
    message(FATAL_ERROR "no Debian package holds ${real}")
  endif()
  string(REGEX REPLACE "^([^:,]+).*" "\\1" package "${owners}")
  set(${variable} ${package} PARENT_SCOPE)
endfunction()

find_program(DPKG_QUERY dpkg-query)
if(NOT DPKG_QUERY)
  return()
endif()

# The client library, under the name the program loads first.
find_library(FBCLIENT_RUNTIME NAMES libfbclient.so.2 REQUIRED)
owning_package(CLIENT_PACKAGE ${FBCLIENT_RUNTIME})
# The engine the client loads for a local path (no server needed) is the one
# of the client's own version: firebird3.0-server-core beside a 3.0 client,
# firebird4.0-server-core beside a 4.0 one, whether installed here or not.
execute_process(COMMAND dpkg-query -W "-f=\${Version}" ${CLIENT_PACKAGE}
                OUTPUT_VARIABLE CLIENT_VERSION ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT CLIENT_VERSION MATCHES "^([0-9]+:)?([0-9]+)\\.([0-9]+)")
  message(FATAL_ERROR "cannot read the version of ${CLIENT_PACKAGE}: '${CLIENT_VERSION}'")
endif()
set(ENGINE_PACKAGE firebird${CMAKE_MATCH_2}.${CMAKE_MATCH_3}-server-core)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cardrecode)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The project's own address, the same as in cmake/debian/.
set(CPACK_PACKAGE_CONTACT "Velmora card recode <cardrecode@velmora.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Moves every access card of an old card code to a new one (Velmora)")
# Lines of at most 80 columns, as the Description field shows them.
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop utility for the operators of the Velmora access-control system:
every card of an old card code gets the new code in the system's Firebird
card database, its serial kept, each card in a transaction of its own.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS ${CLIENT_PACKAGE})
# The engine opens a local database file; libsecret reads the password an
# administrator stored for the operator (the program runs without either).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${ENGINE_PACKAGE}, libsecret-1-0")
include(CPack)
