# The program's pictures are drawn as XPM in assets/ and compiled in as PNG,
# which decodes at start-up in a fraction of the time the XPM text takes to
# parse. The same PNGs go into the desktop's icon theme.
add_executable(xpm2png tools/xpm2png.cpp)
target_link_libraries(xpm2png PRIVATE Qt6::Gui quillet_warnings)

# Converts every drawing to <build>/src/pictures/<name>.png and compiles them
# into `target` as the resources ":/<name>.png".
function(quillet_add_pictures target)
    file(GLOB drawings CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/*.xpm)
    set(pngs "")
    foreach(xpm IN LISTS drawings)
        get_filename_component(name ${xpm} NAME_WE)
        set(png ${QUILLET_PICTURES_DIR}/${name}.png)
        add_custom_command(OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${QUILLET_PICTURES_DIR}
            COMMAND xpm2png ${xpm} ${png}
            DEPENDS xpm2png ${xpm}
            VERBATIM)
        list(APPEND pngs ${png})
    endforeach()
    qt_add_resources(${target} quillet_pictures
        PREFIX "/"
        BASE ${QUILLET_PICTURES_DIR}
        FILES ${pngs})
endfunction()

set(QUILLET_PICTURES_DIR ${PROJECT_BINARY_DIR}/src/pictures)
