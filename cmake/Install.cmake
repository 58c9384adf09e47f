# A per-user install, normally with the prefix ~/.local:
#   <prefix>/share/quillet-notes/quillet-notes   the program directory, where the notes live
#   <prefix>/bin/quillet-notes                   a link to it, for the PATH
#   <prefix>/share/applications/quillet-notes.desktop
#   <prefix>/share/icons/hicolor/<size>/apps/quillet-notes.png
#   $XDG_CONFIG_HOME/autostart/quillet-notes.desktop (unless QUILLET_AUTOSTART is OFF)
# Installing again replaces the program and keeps every note.

option(QUILLET_AUTOSTART "Start Quillet Notes with the desktop session" ON)

set(QUILLET_PROGRAM_SUBDIR share/quillet-notes)

# The icon theme gets the window icon's PNGs, made at build time (Pictures.cmake).
foreach(size 16 32 48 64 128 256)
    install(FILES ${QUILLET_PICTURES_DIR}/appicon${size}.png
        DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME quillet-notes.png)
endforeach()

# A running program cannot be overwritten in place ("text file busy"), but
# it can be unlinked; the new one then takes its name.
install(CODE "file(REMOVE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${QUILLET_PROGRAM_SUBDIR}/quillet-notes\")")
install(TARGETS quillet-notes RUNTIME DESTINATION ${QUILLET_PROGRAM_SUBDIR})

set(install_code [[
    set(program "${CMAKE_INSTALL_PREFIX}/share/quillet-notes/quillet-notes")
    set(link "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/quillet-notes")
    file(MAKE_DIRECTORY "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin")
    file(REMOVE "${link}")
    file(CREATE_LINK "../share/quillet-notes/quillet-notes" "${link}" SYMBOLIC)
    message(STATUS "Installing: ${link}")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${link}")

    set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/quillet-notes.desktop")
    execute_process(COMMAND "${CMAKE_COMMAND}" -DTEMPLATE=@TEMPLATE@ -DOUTPUT=${entry}
                            -DEXECUTABLE=${program} -DOPTIONS= -DEXTRA= -P @SCRIPT@)
    message(STATUS "Installing: ${entry}")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")

    if("@QUILLET_AUTOSTART@" STREQUAL "yes")
        if(DEFINED ENV{XDG_CONFIG_HOME} AND NOT "$ENV{XDG_CONFIG_HOME}" STREQUAL "")
            set(config "$ENV{XDG_CONFIG_HOME}")
        else()
            set(config "$ENV{HOME}/.config")
        endif()
        set(autostart "$ENV{DESTDIR}${config}/autostart/quillet-notes.desktop")
        # Started by the session at login, the window takes no keyboard
        # from what the user is already typing into.
        execute_process(COMMAND "${CMAKE_COMMAND}" -DTEMPLATE=@TEMPLATE@ -DOUTPUT=${autostart}
                                -DEXECUTABLE=${program} "-DOPTIONS= --autostart"
                                "-DEXTRA=X-GNOME-Autostart-enabled=true" -P @SCRIPT@)
        message(STATUS "Installing: ${autostart}")
        list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${autostart}")
    endif()
]])
string(REPLACE "@TEMPLATE@" "${PROJECT_SOURCE_DIR}/assets/quillet-notes.desktop.in" install_code "${install_code}")
string(REPLACE "@SCRIPT@" "${PROJECT_SOURCE_DIR}/cmake/InstallDesktopEntry.cmake" install_code "${install_code}")
if(QUILLET_AUTOSTART)
    string(REPLACE "@QUILLET_AUTOSTART@" "yes" install_code "${install_code}")
else()
    string(REPLACE "@QUILLET_AUTOSTART@" "no" install_code "${install_code}")
endif()
install(CODE "${install_code}")

add_custom_target(uninstall
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
            -P ${PROJECT_SOURCE_DIR}/cmake/Uninstall.cmake
    COMMENT "Removing the installed program (the notes stay)")
