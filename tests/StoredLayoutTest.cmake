# The stored layout's generator (app/StoredLayout.cmake)
# on the real form and on forms with what it cannot draw: it must write the
# one and refuse each of the others, saying what it refused.
#   cmake -DSOURCE=<source tree> -DWORK=<scratch folder> -P StoredLayoutTest.cmake
set(generator ${SOURCE}/app/StoredLayout.cmake)
file(READ ${SOURCE}/app/Unit1.ui form)
file(MAKE_DIRECTORY ${WORK})

function(generate ui result output)
  file(WRITE ${WORK}/form.ui "${ui}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DUI=${WORK}/form.ui -DOUT=${WORK}/StoredLayout.h
                          -P ${generator}
                  RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_QUIET)
  set(${result} ${status} PARENT_SCOPE)
  set(${output} "${errors}" PARENT_SCOPE)
endfunction()

generate("${form}" status errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the real form was refused: ${errors}")
endif()

# Each case: what to replace in the form, with what, and what the refusal names.
set(cases
  "class=\"QLabel\" name=\"Label1\"|class=\"QCheckBox\" name=\"Label1\"|QCheckBox"
  "<property name=\"readOnly\">|<property name=\"dragEnabled\">|dragEnabled"
  "<string>APPL</string>|<string notr=\"true\">APPL</string>|notr"
  "<widget class=\"QLabel\" name=\"Label1\">|<layout class=\"QVBoxLayout\"/><widget class=\"QLabel\" name=\"Label1\">|layout"
  "QLineEdit::Password|QLineEdit::NoEcho|NoEcho"
  "<property name=\"default\"><bool>false|<property name=\"default\"><bool>true|default button"
  "<widget class=\"QLabel\" name=\"Label1\">|<widget class=\"QWidget\" name=\"Extra\"></widget><widget class=\"QLabel\" name=\"Label1\">|QWidget inside the form")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 from)
  list(GET parts 1 to)
  list(GET parts 2 named)
  string(FIND "${form}" "${from}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the form no longer has ${from}")
  endif()
  string(REPLACE "${from}" "${to}" bad "${form}")
  generate("${bad}" status errors)
  if(status EQUAL 0)
    message(FATAL_ERROR "a form with ${to} was taken")
  endif()
  string(FIND "${errors}" "${named}" said)
  if(said LESS 0)
    message(FATAL_ERROR "the refusal of ${to} does not name ${named}: ${errors}")
  endif()
endforeach()
