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
