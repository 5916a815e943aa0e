# Writes the window's stored layout (the Designer form app/Unit1.ui, the one
# source of truth for both windows) as a C++ header: the form's size,
# caption and font, every control with its typed id, place, text and
# settings, and the tab order. The native Windows window is drawn from it;
# both windows' tests check what they show against it.
#   cmake -DUI=app/Unit1.ui -DOUT=StoredLayout.h -P StoredLayout.cmake
cmake_minimum_required(VERSION 3.25)
file(READ "${UI}" ui)
# One line of tags: no white space between them, no ";" (a list separator here).
string(REGEX REPLACE ">[ \t\r\n]+<" "><" ui "${ui}")
string(REPLACE ";" "&#59;" ui "${ui}")

function(text_literal variable text)
  string(REPLACE "&lt;" "<" text "${text}")
  string(REPLACE "&gt;" ">" text "${text}")
  string(REPLACE "&quot;" "\"" text "${text}")
  string(REPLACE "&#59;" ";" text "${text}")
  string(REPLACE "&amp;" "&" text "${text}")
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${variable} "L\"${text}\"" PARENT_SCOPE)
endfunction()

# The text of one property of a widget's own part, or "".
function(property variable part name pattern)
  set(value "")
  if(part MATCHES "<property name=\"${name}\">${pattern}")
    set(value "${CMAKE_MATCH_1}")
  endif()
  set(${variable} "${value}" PARENT_SCOPE)
endfunction()

# What the native window knows how to draw; anything else in the form fails
# the build, so that nothing is drawn wrong or left out unseen. The form is
# a QWidget; each control's kind is written as the window's enumeration.
set(known_kinds QWidget QLabel QLineEdit QFrame QProgressBar QPushButton)
set(control_kind_QLabel Label)
set(control_kind_QLineEdit Edit)
set(control_kind_QFrame Panel)
set(control_kind_QProgressBar ProgressBar)
set(control_kind_QPushButton Button)
set(known_properties_QWidget geometry minimumSize maximumSize font windowTitle)
set(known_properties_QLabel geometry text buddy)
set(known_properties_QLineEdit geometry text enabled readOnly echoMode maxLength accessibleName
    accessibleDescription)
set(known_properties_QFrame geometry frameShape autoFillBackground)
set(known_properties_QProgressBar geometry focusPolicy value textVisible accessibleName
    accessibleDescription)
set(known_properties_QPushButton geometry text autoDefault default accessibleName
    accessibleDescription)
function(refuse what)
  message(FATAL_ERROR "${UI}: the Windows window cannot draw ${what}")
endfunction()
if(ui MATCHES "<layout[ >]")
  refuse("a layout")
endif()
if(ui MATCHES "<string [^>]*>")
  refuse("a string with attributes (${CMAKE_MATCH_0})")
endif()
if(ui MATCHES "<enum>QLineEdit::(PasswordEchoOnEdit|NoEcho)</enum>")
  refuse("the echo mode ${CMAKE_MATCH_1}")
endif()
if(ui MATCHES "<property name=\"(default|autoDefault)\"><bool>true</bool>")
  refuse("a default button")
endif()

# Each widget's own part: from its opening tag to the next widget tag.
string(REPLACE "<widget " ";<widget " tokens "${ui}")
string(REPLACE "</widget>" ";</widget>" tokens "${tokens}")
set(parents "")
set(ids "")
set(controls "")
set(form "")
foreach(token IN LISTS tokens)
  if(token MATCHES "^<widget ")
    if(NOT token MATCHES "^<widget class=\"([A-Za-z]+)\" name=\"([A-Za-z0-9_]+)\">")
      refuse("the widget ${token}")
    endif()
    set(kind "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    if(NOT kind IN_LIST known_kinds)
      refuse("a ${kind} (${name})")
    endif()
    string(REGEX MATCHALL "<property name=\"[A-Za-z]+\">" properties "${token}")
    foreach(property IN LISTS properties)
      string(REGEX REPLACE "<property name=\"([A-Za-z]+)\">" "\\1" property "${property}")
      if(NOT property IN_LIST known_properties_${kind})
        refuse("the property ${property} of ${name}")
      endif()
    endforeach()
    list(LENGTH parents depth)
    property(x "${token}" geometry "<rect><x>([0-9]+)</x>")
    property(y "${token}" geometry "<rect><x>[0-9]+</x><y>([0-9]+)</y>")
    property(width "${token}" geometry "<rect><x>[0-9]+</x><y>[0-9]+</y><width>([0-9]+)</width>")
    property(height "${token}" geometry "<rect><x>[0-9]+</x><y>[0-9]+</y><width>[0-9]+</width><height>([0-9]+)</height>")
    if(depth EQUAL 0)
      if(NOT kind STREQUAL "QWidget")
        refuse("a form that is a ${kind}")
      endif()
      set(form "${name}")
      property(caption "${token}" windowTitle "<string>([^<]*)</string>")
      property(family "${token}" font "<font><family>([^<]*)</family>")
      property(points "${token}" font "<font><family>[^<]*</family><pointsize>([0-9]+)</pointsize>")
      text_literal(caption "${caption}")
      text_literal(family "${family}")
      string(CONCAT form_lines
             "inline constexpr int kFormWidth = ${width};\n"
             "inline constexpr int kFormHeight = ${height};\n"
             "inline constexpr wchar_t kFormCaption[] = ${caption};\n"
             "inline constexpr wchar_t kFormFontFamily[] = ${family};\n"
             "inline constexpr int kFormFontPoints = ${points};\n")
    else()
      if(NOT DEFINED control_kind_${kind})
        refuse("a ${kind} inside the form (${name})")
      endif()
      set(kind "ControlKind::${control_kind_${kind}}")
      list(GET parents -1 parent)
      property(text "${token}" text "<string>([^<]*)</string>")
      text_literal(text "${text}")
      property(enabled "${token}" enabled "<bool>([a-z]+)</bool>")
      property(read_only "${token}" readOnly "<bool>([a-z]+)</bool>")
      property(echo "${token}" echoMode "<enum>([A-Za-z:]+)</enum>")
      property(max_length "${token}" maxLength "<number>([0-9]+)</number>")
      property(buddy "${token}" buddy "<cstring>([A-Za-z0-9_]+)</cstring>")
      property(accessible_name "${token}" accessibleName "<string>([^<]*)</string>")
      set(buddy_value "std::nullopt")
      if(NOT buddy STREQUAL "")
        set(buddy_value "FormControl::${buddy}")
      endif()
      set(accessible_name_value "nullptr")
      if(NOT accessible_name STREQUAL "")
        text_literal(accessible_name_value "${accessible_name}")
      endif()
      set(enabled_value true)
      if(enabled STREQUAL "false")
        set(enabled_value false)
      endif()
      set(read_only_value false)
      if(read_only STREQUAL "true")
        set(read_only_value true)
      endif()
      set(password false)
      if(echo STREQUAL "QLineEdit::Password")
        set(password true)
      endif()
      if(max_length STREQUAL "")
        set(max_length 0)
      endif()
      set(parent_name "std::nullopt")
      if(NOT parent STREQUAL form)
        set(parent_name "FormControl::${parent}")
      endif()
      string(APPEND ids "  ${name},\n")
      string(APPEND controls
             "    {\"${name}\", FormControl::${name}, ${kind}, ${parent_name}, ${x}, ${y}, ${width}, "
             "${height}, ${text}, ${enabled_value}, ${read_only_value}, ${password}, ${max_length}, "
             "${buddy_value}, ${accessible_name_value}},\n")
    endif()
    list(APPEND parents "${name}")
  elseif(token MATCHES "^</widget>")
    list(POP_BACK parents)
  endif()
endforeach()

string(REGEX MATCHALL "<tabstop>[A-Za-z0-9_]+</tabstop>" tabstops "${ui}")
set(tab_order "")
foreach(tabstop IN LISTS tabstops)
  string(REGEX REPLACE "</?tabstop>" "" tabstop "${tabstop}")
  string(APPEND tab_order "FormControl::${tabstop}, ")
endforeach()

file(WRITE "${OUT}.new"
  "// Generated at build time from app/Unit1.ui, the window's stored layout.\n"
  "#pragma once\n\n"
  "#include <cstddef>\n"
  "#include <optional>\n\n"
  "// Every control of the form, by its stored name, in the stored order.\n"
  "enum class FormControl {\n${ids}};\n\n"
  "// What the window draws for each of the Designer's widget classes.\n"
  "enum class ControlKind { Label, Edit, Panel, ProgressBar, Button };\n\n"
  "struct StoredControl {\n"
  "  const char* name;\n"
  "  FormControl id;\n"
  "  ControlKind kind;\n"
  "  std::optional<FormControl> parent;  // none: the form itself\n"
  "  int x, y, width, height;\n"
  "  const wchar_t* text;\n"
  "  bool enabled, read_only, password;\n"
  "  int max_length;  // 0: no limit\n"
  "  // A label's box: the label names it to assistive technology.\n"
  "  std::optional<FormControl> buddy;\n"
  "  // The name assistive technology reads for a control without a label, or nullptr.\n"
  "  const wchar_t* accessible_name;\n"
  "};\n\n"
  "${form_lines}"
  "\n// In the order of FormControl.\n"
  "inline constexpr StoredControl kStoredControls[] = {\n${controls}};\n\n"
  "constexpr const StoredControl& Stored(FormControl control) {\n"
  "  return kStoredControls[static_cast<std::size_t>(control)];\n"
  "}\n\n"
  "inline constexpr FormControl kTabOrder[] = {${tab_order}};\n")
# Rewritten only when it changes, so that nothing rebuilds for nothing.
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
