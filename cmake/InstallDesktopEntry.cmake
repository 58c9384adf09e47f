# Run at install time: writes a desktop entry that starts the installed
# program, whatever prefix the install was given.
#   -DTEMPLATE=... -DOUTPUT=... -DEXECUTABLE=... -DEXTRA=...
set(QUILLET_EXECUTABLE "${EXECUTABLE}")
set(QUILLET_EXTRA "${EXTRA}")
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
