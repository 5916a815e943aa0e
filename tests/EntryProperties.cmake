# Read by CTest after the discovered tests (see tests/CMakeLists.txt): each
# group's entries get the group's whole environment, and the entries that
# must run alone run so. The groups and the lone tests come from
# entry-groups.cmake, which the build writes.
include(${CMAKE_CURRENT_LIST_DIR}/entry-groups.cmake)
foreach(group IN LISTS cardrecode_test_groups)
  foreach(test IN LISTS ${group}_TESTS)
    set_tests_properties("${test}" PROPERTIES ENVIRONMENT "${${group}_ENVIRONMENT}")
    list(FIND cardrecode_alone_tests "${test}" alone)
    if(alone GREATER -1)
      set_tests_properties("${test}" PROPERTIES RUN_SERIAL TRUE)
    endif()
  endforeach()
endforeach()
