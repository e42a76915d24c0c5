# The plug-in: Standalone, VST3 and LV2 wrappers around the core library.
set(RUDOROVIZ_LV2_URI "https://kestrune.com/plugins/rudorovizaz-synth")

juce_add_plugin(RudoroVIZAZ
    PRODUCT_NAME "RudoroVIZAZ Synth"
    COMPANY_NAME "Kestrune"
    VERSION ${PROJECT_VERSION}
    BUNDLE_ID "com.kestrune.rudorovizaz"
    PLUGIN_MANUFACTURER_CODE Kstr
    PLUGIN_CODE Rdvz
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    NEEDS_CURL TRUE
    NEEDS_WEB_BROWSER FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE
    VST3_CATEGORIES Instrument Synth Filter
    LV2URI "${RUDOROVIZ_LV2_URI}"
    FORMATS Standalone VST3 LV2)

target_sources(RudoroVIZAZ PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/Source/Plugin/PluginEntry.cpp)

target_compile_definitions(RudoroVIZAZ PUBLIC
    ${RUDOROVIZ_JUCE_SETTINGS}
    # JUCE 7.0.5's LV2 wrapper falls back to the product name (which has a space, so
    # not a valid IRI in the .ttl files) before it reads the generated URI header.
    JucePlugin_LV2URI="${RUDOROVIZ_LV2_URI}")

target_link_libraries(RudoroVIZAZ
    PRIVATE
        rudoroviz_core
        ${RUDOROVIZ_JUCE_MODULES}
    PUBLIC
        juce::juce_recommended_config_flags)

# The LV2 wrapper writes the scale points of discrete parameters as 0..1 positions while
# everything else in dsp.ttl is in parameter units; rewrite them after the .ttl files are
# generated (POST_BUILD commands run in the order they are added).
add_executable(rudoroviz-lv2-fixup ${CMAKE_CURRENT_SOURCE_DIR}/tools/lv2-fixup/Lv2ScalePointFixup.cpp)
add_dependencies(RudoroVIZAZ_LV2 rudoroviz-lv2-fixup)
add_custom_command(TARGET RudoroVIZAZ_LV2 POST_BUILD
    COMMAND $<TARGET_FILE:rudoroviz-lv2-fixup> "$<TARGET_FILE_DIR:RudoroVIZAZ_LV2>/dsp.ttl"
    VERBATIM)

# The web view helper goes into each bundle, next to the shared object: the editor looks
# for it beside the binary that holds it.
add_dependencies(RudoroVIZAZ_Standalone rudoroviz-webview)
add_dependencies(RudoroVIZAZ_VST3 rudoroviz-webview)
add_dependencies(RudoroVIZAZ_LV2 rudoroviz-webview)
foreach(format IN ITEMS VST3 LV2)
    # A changed helper alone relinks the bundle's shared object, so the copy below runs.
    set_property(TARGET RudoroVIZAZ_${format} APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:rudoroviz-webview>)
    add_custom_command(TARGET RudoroVIZAZ_${format} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:rudoroviz-webview>
                $<TARGET_FILE_DIR:RudoroVIZAZ_${format}>/
        VERBATIM)
endforeach()
