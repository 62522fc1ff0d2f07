# lumbrel_add_win32_host(<target> <build number>): makes <target> the
# Windows host: its window, message loop and resources (icon, version block,
# manifest). The Qt build for Windows and the MinGW build tested under Wine
# share it.

find_program(LUMBREL_IMAGEMAGICK NAMES magick convert REQUIRED)

function(lumbrel_add_win32_host target build_number)
    set(here ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/win32_resources)

    # One icon of seven sizes from the program's PNG icons.
    set(sizes 16 24 32 48 64 128 256)
    list(TRANSFORM sizes PREPEND ${CMAKE_SOURCE_DIR}/packaging/icons/lumbrel- OUTPUT_VARIABLE pngs)
    list(TRANSFORM pngs APPEND .png)
    add_custom_command(OUTPUT ${generated}/lumbrel.ico
        COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
        COMMAND ${LUMBREL_IMAGEMAGICK} ${pngs} ${generated}/lumbrel.ico
        DEPENDS ${pngs}
        COMMENT "Making the program icon")

    set(LUMBREL_WIN32_VERSION "${PROJECT_VERSION}+${build_number}")
    set(LUMBREL_WIN32_BUILD_NUMBER ${build_number})
    configure_file(${here}/resources/lumbrel_version.h.in ${generated}/lumbrel_version.h @ONLY)
    set_source_files_properties(${here}/resources/lumbrel_desktop.rc PROPERTIES
        OBJECT_DEPENDS "${generated}/lumbrel.ico;${here}/resources/lumbrel_desktop.manifest"
        INCLUDE_DIRECTORIES "${generated};${here}/resources")

    target_sources(${target} PRIVATE
        ${here}/main.cpp
        ${here}/engine_window.cpp ${here}/engine_window.h
        ${here}/win32_window.cpp ${here}/win32_window.h
        ${here}/title_bar.cpp ${here}/title_bar.h
        ${here}/utf8_arguments.cpp ${here}/utf8_arguments.h
        ${here}/resources/lumbrel_desktop.rc
        ${generated}/lumbrel.ico)
    target_compile_definitions(${target} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
    target_link_libraries(${target} PRIVATE dwmapi ole32 shell32 advapi32 user32)
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
    if(MINGW)
        # wWinMain as the entry, and no MinGW runtime DLLs to ship beside it.
        target_link_options(${target} PRIVATE -municode -static -static-libgcc -static-libstdc++)
    endif()
endfunction()
