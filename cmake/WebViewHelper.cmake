# rudoroviz-webview: the web view as a program of its own (GTK 3 + WebKitGTK 4.1), so
# only it links GTK and WebKit, never the program or the plug-ins. Built next to the
# standalone program; cmake/Plugin.cmake copies it next to every other standalone
# program and into the VST3 and LV2 bundles.
# Without the plug-in it is optional: the editor falls back to the browser without it.
find_package(PkgConfig REQUIRED)
if(RUDOROVIZ_BUILD_PLUGIN)
    pkg_check_modules(RUDOROVIZ_WEBVIEW REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1 x11)
else()
    pkg_check_modules(RUDOROVIZ_WEBVIEW QUIET IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1 x11)
endif()

if(RUDOROVIZ_WEBVIEW_FOUND)
    add_executable(rudoroviz-webview ${CMAKE_CURRENT_SOURCE_DIR}/tools/webview-helper/WebViewHelper.c)
    set_target_properties(rudoroviz-webview PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS ON)
    target_compile_options(rudoroviz-webview PRIVATE -Wall -Wextra)
    target_link_libraries(rudoroviz-webview PRIVATE PkgConfig::RUDOROVIZ_WEBVIEW)
    if(TARGET RudoroVIZAZ_Standalone)
        # The editor looks for the helper next to the binary that holds it.
        set_target_properties(rudoroviz-webview PROPERTIES
            RUNTIME_OUTPUT_DIRECTORY $<TARGET_FILE_DIR:RudoroVIZAZ_Standalone>)
    endif()
endif()
