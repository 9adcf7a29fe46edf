# Installs the launcher with the game's full installed path in its Exec key.
# It runs at install time, so the path follows `cmake --install --prefix`, and
# file(INSTALL) puts DESTDIR in front and lists the file in the install manifest.
# Set by CMakeLists.txt before this runs: PIGMENT_LAUNCHER_TEMPLATE,
# PIGMENT_LAUNCHER_STAGING, PIGMENT_BINDIR, PIGMENT_APPLICATIONSDIR.

function(pigment_full_path dir out)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

pigment_full_path("${PIGMENT_BINDIR}" bindir)
pigment_full_path("${PIGMENT_APPLICATIONSDIR}" applicationsdir)
set(exec "${bindir}/pigmentburgh")

# A desktop entry value is one line, and the launcher would run something else.
if(exec MATCHES "[\n\r\t]")
  message(FATAL_ERROR "the install path holds a line break or a tab, which a launcher cannot name: ${exec}")
endif()
# Outside a small set of characters the path is quoted. Inside the quotes ", `, $
# and \ take a backslash, and the file's own escaping doubles every backslash;
# % is the launcher's field code mark anywhere in the key.
if(NOT exec MATCHES "^[A-Za-z0-9/._+-]+$")
  string(REPLACE "\\" "\\\\\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\\\"" exec "${exec}")
  string(REPLACE "`" "\\\\`" exec "${exec}")
  string(REPLACE "$" "\\\\$" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "%" "%%" PIGMENT_LAUNCHER_EXEC "${exec}")

get_filename_component(name "${PIGMENT_LAUNCHER_TEMPLATE}" NAME_WLE)
configure_file("${PIGMENT_LAUNCHER_TEMPLATE}" "${PIGMENT_LAUNCHER_STAGING}/${name}" @ONLY)
file(INSTALL DESTINATION "${applicationsdir}" TYPE FILE FILES "${PIGMENT_LAUNCHER_STAGING}/${name}")
