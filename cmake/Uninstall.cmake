# Removes exactly what the install put down, as listed in its manifest, and
# never a note: the program directory itself goes only when nothing is left
# in it. A program of this install that is running is ended first, as an
# update ends it: its notes are saved, and its folder, its lock and its file
# are never taken from under it.
#   cmake -DMANIFEST=build/install_manifest.txt -P cmake/Uninstall.cmake
if(NOT EXISTS "${MANIFEST}")
    message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} not found")
endif()
file(STRINGS "${MANIFEST}" files)

foreach(file IN LISTS files)
    if(file MATCHES "/quillet-notes/quillet-notes$")
        execute_process(COMMAND sh "${CMAKE_CURRENT_LIST_DIR}/RunningProgram.sh" stop "${file}"
                                desinstalarlo "cmake --build build --target uninstall"
                        RESULT_VARIABLE stopped)
        if(NOT stopped EQUAL 0)
            message(FATAL_ERROR "Nothing was removed: ${file} is still running")
        endif()
    endif()
endforeach()

# The program folders' own state folders, found before their programs go:
# each is named after a hash of its program folder's canonical path, as
# the program names it.
set(states "")
if(DEFINED ENV{XDG_STATE_HOME} AND "$ENV{XDG_STATE_HOME}" MATCHES "^/")
    set(state_home "$ENV{XDG_STATE_HOME}/quillet-notes")
else()
    set(state_home "$ENV{HOME}/.local/state/quillet-notes")
endif()
foreach(file IN LISTS files)
    if(file MATCHES "/quillet-notes/quillet-notes$" AND EXISTS "${file}")
        get_filename_component(program_dir "${file}" DIRECTORY)
        file(REAL_PATH "${program_dir}" canonical)
        string(SHA256 hash "${canonical}")
        string(SUBSTRING "${hash}" 0 16 key)
        list(APPEND states "${state_home}/${key}")
    endif()
endforeach()

set(directories "")
foreach(file IN LISTS files)
    if(IS_SYMLINK "${file}" OR EXISTS "${file}")
        message(STATUS "Removing ${file}")
        file(REMOVE "${file}")
    endif()
    get_filename_component(directory "${file}" DIRECTORY)
    list(APPEND directories "${directory}")
endforeach()
list(REMOVE_DUPLICATES directories)
foreach(directory IN LISTS directories)
    if(directory MATCHES "/quillet-notes$" AND IS_DIRECTORY "${directory}")
        # Notes, notes.ini, the lock: a folder that holds anything stays.
        # rmdir removes only an empty one, whatever came into it meanwhile.
        execute_process(COMMAND rmdir "${directory}" RESULT_VARIABLE not_empty ERROR_QUIET)
        if(not_empty)
            message(STATUS "Keeping ${directory}: it holds your notes or the program's lock")
        else()
            message(STATUS "Removing ${directory}")
        endif()
    endif()
endforeach()

# The state folder keeps the rescue copies and the history, and goes only
# when nothing else is in it; the reserve is the program's own and goes
# when it holds no text (its header is no reserve's then). Older versions
# kept one reserve for every program folder, in the state folder itself.
foreach(state IN LISTS states state_home)
    set(reserve "${state}/rescue.reserve")
    if(EXISTS "${reserve}" AND NOT IS_SYMLINK "${reserve}" AND NOT IS_DIRECTORY "${reserve}")
        file(READ "${reserve}" header LIMIT 16)
        if(NOT header MATCHES "^QUILLET-RESERVA")
            message(STATUS "Removing ${reserve}")
            file(REMOVE "${reserve}")
        endif()
    endif()
    if(IS_DIRECTORY "${state}" AND NOT IS_SYMLINK "${state}")
        execute_process(COMMAND rmdir "${state}" RESULT_VARIABLE not_empty ERROR_QUIET)
        if(not_empty)
            message(STATUS "Keeping ${state}: it holds rescue copies or the history")
        else()
            message(STATUS "Removing ${state}")
        endif()
    endif()
endforeach()
