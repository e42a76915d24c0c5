# Small fixes the plug-ins carry for Debian's JUCE 7.0.5, applied to copies in the build folder.
#
# juce-patches/lv2-announce-parameters.patch: JUCE's LV2 wrapper tells the host a parameter's
# value only when it changes through a parameter callback. A host therefore knows nothing but
# the defaults in dsp.ttl, at start and after it reopens a session, and patch:Get goes
# unanswered. The patched wrapper announces every value at start, after a state restore and on
# patch:Get. The LV2 targets compile the patched copy instead of Debian's file; the other
# formats do not use it. The patch is written against JUCE 7.0.5: if it no longer applies
# exactly (another JUCE version), configuring stops here, and the patch must be brought up to
# date or, once JUCE does this itself, removed.

set(RUDOROVIZ_LV2_WRAPPER_PATCH "${CMAKE_CURRENT_LIST_DIR}/juce-patches/lv2-announce-parameters.patch")
set(RUDOROVIZ_LV2_WRAPPER_DIR "${CMAKE_BINARY_DIR}/juce-lv2-wrapper")
set(RUDOROVIZ_LV2_WRAPPER "${RUDOROVIZ_LV2_WRAPPER_DIR}/juce_LV2_Client.cpp")

find_program(RUDOROVIZ_PATCH_PROGRAM patch)
if(NOT RUDOROVIZ_PATCH_PROGRAM)
    message(FATAL_ERROR "patch not found; scripts/install-deps.sh installs it")
endif()
if(NOT TARGET juce_audio_plugin_client_LV2)
    message(FATAL_ERROR "JUCE has no LV2 wrapper target (juce_audio_plugin_client_LV2) to patch")
endif()

# The wrapper target's sources include the format's entry file, which holds nothing but an
# #include of LV2/juce_LV2_Client.cpp; the patched copy takes its place.
get_target_property(rudoroviz_lv2_sources juce_audio_plugin_client_LV2 INTERFACE_SOURCES)
set(rudoroviz_lv2_entry ${rudoroviz_lv2_sources})
list(FILTER rudoroviz_lv2_entry INCLUDE REGEX "/juce_audio_plugin_client_LV2\\.cpp$")
list(LENGTH rudoroviz_lv2_entry rudoroviz_lv2_entry_count)
if(NOT rudoroviz_lv2_entry_count EQUAL 1)
    message(FATAL_ERROR "Expected one juce_audio_plugin_client_LV2.cpp among the LV2 wrapper's sources, "
                        "found: ${rudoroviz_lv2_entry}")
endif()
get_filename_component(rudoroviz_lv2_client_dir "${rudoroviz_lv2_entry}" DIRECTORY)
set(rudoroviz_lv2_original "${rudoroviz_lv2_client_dir}/LV2/juce_LV2_Client.cpp")

# --fuzz=0: every line of context must match, so a changed wrapper is never patched by guess.
file(MAKE_DIRECTORY "${RUDOROVIZ_LV2_WRAPPER_DIR}")
file(REMOVE "${RUDOROVIZ_LV2_WRAPPER}.new" "${RUDOROVIZ_LV2_WRAPPER}.new.rej")
execute_process(
    COMMAND "${RUDOROVIZ_PATCH_PROGRAM}" --batch --forward --fuzz=0 --output=juce_LV2_Client.cpp.new
            "${rudoroviz_lv2_original}" "${RUDOROVIZ_LV2_WRAPPER_PATCH}"
    WORKING_DIRECTORY "${RUDOROVIZ_LV2_WRAPPER_DIR}"
    RESULT_VARIABLE rudoroviz_patch_result
    OUTPUT_VARIABLE rudoroviz_patch_output
    ERROR_VARIABLE rudoroviz_patch_output)
if(NOT rudoroviz_patch_result EQUAL 0)
    message(FATAL_ERROR "${RUDOROVIZ_LV2_WRAPPER_PATCH} does not apply to ${rudoroviz_lv2_original} "
                        "(written for JUCE 7.0.5; rejected hunks in ${RUDOROVIZ_LV2_WRAPPER_DIR}):\n"
                        "${rudoroviz_patch_output}")
endif()
# Replaced only when it changed, so re-running CMake does not rebuild the LV2 plug-ins.
file(COPY_FILE "${RUDOROVIZ_LV2_WRAPPER}.new" "${RUDOROVIZ_LV2_WRAPPER}" ONLY_IF_DIFFERENT)
file(REMOVE "${RUDOROVIZ_LV2_WRAPPER}.new")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${RUDOROVIZ_LV2_WRAPPER_PATCH}" "${rudoroviz_lv2_original}")

list(TRANSFORM rudoroviz_lv2_sources REPLACE "^.*/juce_audio_plugin_client_LV2\\.cpp$" "${RUDOROVIZ_LV2_WRAPPER}")
set_property(TARGET juce_audio_plugin_client_LV2 PROPERTY INTERFACE_SOURCES ${rudoroviz_lv2_sources})
