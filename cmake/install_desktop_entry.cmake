# Run by `cmake --install`: writes the desktop entry with Exec naming the installed program by its
# full path, PREFIX/BINDIR/velunatrix as the install is given it, so that the application menu and
# "Open with" start it whether or not that folder is on the user's PATH. The path is quoted and
# escaped as the desktop entry format wants (the same rules as the entry Me's file association
# writes). Expects VX_ENTRY_TEMPLATE, VX_ENTRY_OUT, VX_BINDIR and VX_APPLICATIONS_DIR.
if(IS_ABSOLUTE "${VX_BINDIR}")
  set(program "${VX_BINDIR}/velunatrix")
else()
  set(program "${CMAKE_INSTALL_PREFIX}/${VX_BINDIR}/velunatrix")
endif()
string(ASCII 1 first_control)
string(ASCII 31 last_control)
string(ASCII 127 delete)
if(program MATCHES "[${first_control}-${last_control}${delete}]")
  message(FATAL_ERROR "the install prefix holds a control character, which a desktop entry cannot carry")
endif()
# Inside the quotes ", `, $ and \ take a backslash, and the string level escapes every backslash
# once more; '%' is doubled.
string(REPLACE "\\" "\\\\\\\\" exec "${program}")
foreach(c "\"" "`" "$")
  string(REPLACE "${c}" "\\\\${c}" exec "${exec}")
endforeach()
string(REPLACE "%" "%%" exec "${exec}")
set(VELUNATRIX_EXEC "\"${exec}\"")
configure_file("${VX_ENTRY_TEMPLATE}" "${VX_ENTRY_OUT}" @ONLY)
if(IS_ABSOLUTE "${VX_APPLICATIONS_DIR}")
  set(destination "${VX_APPLICATIONS_DIR}")
else()
  set(destination "${CMAKE_INSTALL_PREFIX}/${VX_APPLICATIONS_DIR}")
endif()
file(INSTALL DESTINATION "${destination}" TYPE FILE FILES "${VX_ENTRY_OUT}")
