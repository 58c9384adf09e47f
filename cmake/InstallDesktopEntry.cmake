# Run at install time: writes a desktop entry that starts the installed
# program, whatever prefix the install was given.
#   -DTEMPLATE=... -DOUTPUT=... -DEXECUTABLE=... -DOPTIONS=... -DEXTRA=...
# OPTIONS follow the executable on the entry's Exec line (" --autostart").
set(QUILLET_EXECUTABLE "${EXECUTABLE}")
set(QUILLET_OPTIONS "${OPTIONS}")
set(QUILLET_EXTRA "${EXTRA}")
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
