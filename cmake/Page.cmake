# The page's files, compiled into the program as the `BinaryData` table. The table is
# flat: the editor finds a file by the last component of the requested path, so no two
# files may share a name. Listed in the table's order; a file not written yet is left out.
set(RUDOROVIZ_PAGE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/WebUI)
set(RUDOROVIZ_PAGE_FILE_NAMES
    zantu-ui.css
    fonts/digital-7.ttf
    img/background.jpg
    img/knob.png
    img/logo.png
    img/panel-frame.png
    img/plate.png
    img/screw.png
    index.html
    juce-bridge.js
    juce/check_native_interop.js
    juce/index.js
    style.css
    ui.js
    # The page's modules, after the original files.
    page/abCompare.js
    page/aria.js
    page/boot.js
    page/choiceKeeper.js
    page/controls.js
    page/display.js
    page/displayRate.js
    page/dom.js
    page/format.js
    page/header.js
    page/headerShared.js
    page/keyHandOn.js
    page/keys.js
    page/matrix.js
    page/midiLearn.js
    page/motion.js
    page/model.js
    page/panels.js
    page/picture.js
    page/polling.js
    page/presetBar.js
    page/presetList.js
    page/quality.js
    page/sequencer.js
    page/settingsDialog.js
    page/stage.js
    page/toast.js
    page/undo.js)
# params.json and the _shot-*.json files are for the development view in a plain browser
# only; they are not compiled in.

set(RUDOROVIZ_PAGE_FILES "")
foreach(name IN LISTS RUDOROVIZ_PAGE_FILE_NAMES)
    if(EXISTS ${RUDOROVIZ_PAGE_DIR}/${name})
        list(APPEND RUDOROVIZ_PAGE_FILES ${RUDOROVIZ_PAGE_DIR}/${name})
    endif()
endforeach()
# Re-run the configuration when a page file appears or goes.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${RUDOROVIZ_PAGE_DIR})

juce_add_binary_data(rudoroviz_page_data
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES ${RUDOROVIZ_PAGE_FILES})
set_target_properties(rudoroviz_page_data PROPERTIES POSITION_INDEPENDENT_CODE ON)
# The generator only depends on its list of file names; make an edited page file
# regenerate the table too.
add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_rudoroviz_page_data/JuceLibraryCode/BinaryData.h
    APPEND
    DEPENDS ${RUDOROVIZ_PAGE_FILES})
