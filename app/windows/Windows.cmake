# The native Windows window (included by app/CMakeLists.txt on Windows):
# the same command members over the same core, the system's own controls
# laid out from the same stored form, notices as MessageBox.
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/DefaultPassword.h.in
               ${PROJECT_BINARY_DIR}/generated/DefaultPassword.h @ONLY)
# The layout, generated from the Designer form at build time.
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/generated/StoredLayout.h
  COMMAND ${CMAKE_COMMAND} -DUI=${CMAKE_CURRENT_SOURCE_DIR}/Unit1.ui
          -DOUT=${PROJECT_BINARY_DIR}/generated/StoredLayout.h
          -P ${CMAKE_CURRENT_SOURCE_DIR}/windows/StoredLayout.cmake
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Unit1.ui ${CMAKE_CURRENT_SOURCE_DIR}/windows/StoredLayout.cmake
  COMMENT "Laying out the window from Unit1.ui")
add_library(app STATIC
  windows/Application.cpp
  windows/Unit1.cpp
  ${PROJECT_BINARY_DIR}/generated/StoredLayout.h
)
target_include_directories(app PUBLIC ${PROJECT_BINARY_DIR}/generated)
target_link_libraries(app PUBLIC command comctl32)

# The version resource of a program of the given version (MAJOR.MINOR.PATCH).
function(version_resource output version)
  string(REPLACE "." ";" parts ${version})
  list(GET parts 0 RC_VERSION_MAJOR)
  list(GET parts 1 RC_VERSION_MINOR)
  list(GET parts 2 RC_VERSION_PATCH)
  set(RC_VERSION ${version})
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/windows/version.rc.in ${output} @ONLY)
endfunction()
version_resource(${PROJECT_BINARY_DIR}/generated/version.rc ${PROJECT_VERSION})

add_executable(cardrecode WIN32 windows/main.cpp windows/cardrecode.rc
                          ${PROJECT_BINARY_DIR}/generated/version.rc)
target_link_libraries(cardrecode PRIVATE app)
# The program at the top of the build folder.
set_target_properties(cardrecode PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

if(CARDRECODE_TESTS)
  # The same program one version later, for the installer's upgrade test.
  math(EXPR next_patch "${PROJECT_VERSION_PATCH} + 1")
  set(CARDRECODE_NEXT_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${next_patch}
      PARENT_SCOPE)
  version_resource(${PROJECT_BINARY_DIR}/generated/version-next.rc
                   ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${next_patch})
  add_executable(cardrecode_next WIN32 windows/main.cpp windows/cardrecode.rc
                                 ${PROJECT_BINARY_DIR}/generated/version-next.rc)
  target_link_libraries(cardrecode_next PRIVATE app)
  set_target_properties(cardrecode_next PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
endif()
