# Runs at install time (see CMakeLists.txt beside this file): writes the menu entry with the
# program's full installed path in Exec and installs it. CMAKE_INSTALL_PREFIX is the prefix of
# this install; DESTDIR, if set, is honoured by file(INSTALL).

if(IS_ABSOLUTE "${PELMIRO_BINDIR}")
  set(exe "${PELMIRO_BINDIR}/pelmiro")
else()
  set(exe "${CMAKE_INSTALL_PREFIX}/${PELMIRO_BINDIR}/pelmiro")
endif()

# A path of plain characters stands as it is. Any other is quoted, with the four characters that
# keep a meaning inside quotes (\ " ` $) escaped; then the string value's own backslash escaping
# is applied and '%' doubled (it would start a field code).
if(exe MATCHES "^[A-Za-z0-9_./+-]+$")
  set(PELMIRO_EXEC "${exe}")
else()
  string(REPLACE "\\" "\\\\" quoted "${exe}")
  string(REPLACE "\"" "\\\"" quoted "${quoted}")
  string(REPLACE "`" "\\`" quoted "${quoted}")
  string(REPLACE "$" "\\$" quoted "${quoted}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  string(REPLACE "%" "%%" quoted "${quoted}")
  set(PELMIRO_EXEC "\"${quoted}\"")
endif()

# One folder per destination, so that installs to different places never share a file.
string(MD5 work "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
set(entry "${PELMIRO_DESKTOP_WORK_DIR}/${work}/${PELMIRO_APP_ID}.desktop")
configure_file("${PELMIRO_DESKTOP_TEMPLATE}" "${entry}" @ONLY)

if(IS_ABSOLUTE "${PELMIRO_APPLICATIONS_DIR}")
  set(destination "${PELMIRO_APPLICATIONS_DIR}")
else()
  set(destination "${CMAKE_INSTALL_PREFIX}/${PELMIRO_APPLICATIONS_DIR}")
endif()
file(INSTALL DESTINATION "${destination}" TYPE FILE FILES "${entry}")
