# The plug-ins: Standalone, VST3 and LV2 wrappers around the core library, in two
# variants from the same code. "RudoroVIZAZ Synth" has an output bus only; "RudoroVIZAZ FX"
# also takes a stereo input and starts in "Effect" mode. Both share parameters, state and
# presets; each has its own plug-in codes, LV2 URI and entry file (createPluginFilter).

# The LV2 targets compile a patched copy of JUCE's LV2 wrapper; JucePatches.cmake says why.
include(${CMAKE_CURRENT_LIST_DIR}/JucePatches.cmake)

# The LV2 wrapper writes the scale points of discrete parameters as 0..1 positions while
# everything else in dsp.ttl is in parameter units; this tool rewrites them after the .ttl
# files are generated.
add_executable(rudoroviz-lv2-fixup ${CMAKE_CURRENT_SOURCE_DIR}/tools/lv2-fixup/Lv2ScalePointFixup.cpp)

# The maker's home page and e-mail, as the VST3 factory and the LV2 description show them.
# Empty leaves them out of the LV2 description (and empty in the VST3 factory).
set(RUDOROVIZ_MAKER_WEBSITE "https://kestrune.com" CACHE STRING "The maker's home page shown by hosts")
set(RUDOROVIZ_MAKER_EMAIL "support@kestrune.com" CACHE STRING "The maker's e-mail address shown by hosts")

# rudoroviz_add_plugin(<target> PRODUCT_NAME <name> BUNDLE_ID <id> PLUGIN_CODE <code>
#                      IS_SYNTH <bool> LV2_URI <uri> LV2_CLASS <class> ENTRY <source>
#                      VST3_CATEGORIES <cat>...)
function(rudoroviz_add_plugin target)
    cmake_parse_arguments(PARSE_ARGV 1 ARG ""
                          "PRODUCT_NAME;BUNDLE_ID;PLUGIN_CODE;IS_SYNTH;LV2_URI;LV2_CLASS;ENTRY"
                          "VST3_CATEGORIES")

    juce_add_plugin(${target}
        PRODUCT_NAME "${ARG_PRODUCT_NAME}"
        COMPANY_NAME "Kestrune"
        COMPANY_WEBSITE "${RUDOROVIZ_MAKER_WEBSITE}"
        COMPANY_EMAIL "${RUDOROVIZ_MAKER_EMAIL}"
        VERSION ${PROJECT_VERSION}
        BUNDLE_ID "${ARG_BUNDLE_ID}"
        PLUGIN_MANUFACTURER_CODE Kstr
        PLUGIN_CODE ${ARG_PLUGIN_CODE}
        IS_SYNTH ${ARG_IS_SYNTH}
        NEEDS_MIDI_INPUT TRUE
        NEEDS_MIDI_OUTPUT FALSE
        IS_MIDI_EFFECT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS TRUE
        NEEDS_CURL TRUE
        NEEDS_WEB_BROWSER FALSE
        COPY_PLUGIN_AFTER_BUILD FALSE
        VST3_CATEGORIES ${ARG_VST3_CATEGORIES}
        LV2URI "${ARG_LV2_URI}"
        FORMATS Standalone VST3 LV2)

    target_sources(${target} PRIVATE ${ARG_ENTRY})

    target_compile_definitions(${target} PUBLIC
        ${RUDOROVIZ_JUCE_SETTINGS}
        # JUCE 7.0.5's LV2 wrapper falls back to the product name (which has a space, so
        # not a valid IRI in the .ttl files) before it reads the generated URI header.
        JucePlugin_LV2URI="${ARG_LV2_URI}")

    # The framework comes compiled once, from `rudoroviz_juce`: its modules read none of the
    # per-plug-in settings above except the product name, which they take at run time.
    # Only the format wrappers are compiled here, per variant and format.
    target_link_libraries(${target}
        PRIVATE
            rudoroviz_core
            rudoroviz_juce
        PUBLIC
            juce::juce_recommended_config_flags)

    # POST_BUILD commands run in the order they are added: the scale points are fixed
    # once the wrapper has written the .ttl files.
    add_dependencies(${target}_LV2 rudoroviz-lv2-fixup)
    add_custom_command(TARGET ${target}_LV2 POST_BUILD
        COMMAND $<TARGET_FILE:rudoroviz-lv2-fixup> "$<TARGET_FILE_DIR:${target}_LV2>/dsp.ttl"
                --class ${ARG_LV2_CLASS}
        VERBATIM)

    # The web view helper goes into each bundle, next to the shared object, and next to
    # the standalone program: the editor looks for it beside the binary that holds it. (The
    # helper is built in the synth's standalone folder; copying it onto itself there is a
    # no-op.)
    foreach(format IN ITEMS Standalone VST3 LV2)
        add_dependencies(${target}_${format} rudoroviz-webview)
        # A changed helper alone relinks the binary, so the copy below runs.
        set_property(TARGET ${target}_${format} APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:rudoroviz-webview>)
        add_custom_command(TARGET ${target}_${format} POST_BUILD
            COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:rudoroviz-webview>
                    $<TARGET_FILE_DIR:${target}_${format}>/
            VERBATIM)
    endforeach()
endfunction()

set(RUDOROVIZ_LV2_URI "https://kestrune.com/plugins/rudorovizaz-synth")
set(RUDOROVIZ_FX_LV2_URI "https://kestrune.com/plugins/rudorovizaz-fx")

rudoroviz_add_plugin(RudoroVIZAZ
    PRODUCT_NAME "RudoroVIZAZ Synth"
    BUNDLE_ID "com.kestrune.rudorovizaz"
    PLUGIN_CODE Rdvz
    IS_SYNTH TRUE
    LV2_URI "${RUDOROVIZ_LV2_URI}"
    LV2_CLASS lv2:InstrumentPlugin
    ENTRY ${CMAKE_CURRENT_SOURCE_DIR}/Source/Plugin/PluginEntry.cpp
    VST3_CATEGORIES Instrument Synth Filter)

rudoroviz_add_plugin(RudoroVIZAZ_FX
    PRODUCT_NAME "RudoroVIZAZ FX"
    BUNDLE_ID "com.kestrune.rudorovizaz-fx"
    PLUGIN_CODE Rdvf
    IS_SYNTH FALSE
    LV2_URI "${RUDOROVIZ_FX_LV2_URI}"
    LV2_CLASS lv2:FilterPlugin
    ENTRY ${CMAKE_CURRENT_SOURCE_DIR}/Source/Plugin/FxPluginEntry.cpp
    VST3_CATEGORIES Fx Filter)
