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
  FailureDisplay.cpp
  FormCommand.cpp
  windows/Application.cpp
  windows/Unit1.cpp
  ${PROJECT_BINARY_DIR}/generated/StoredLayout.h
)
target_include_directories(app PUBLIC ${PROJECT_BINARY_DIR}/generated)
target_link_libraries(app PUBLIC db recode comctl32)

add_executable(cardrecode WIN32 windows/main.cpp windows/cardrecode.rc)
target_link_libraries(cardrecode PRIVATE app)
# The program at the top of the build folder.
set_target_properties(cardrecode PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
