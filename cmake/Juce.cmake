# JUCE 7 from Debian. Its modules are INTERFACE targets that compile their sources into
# whatever links them; we compile them once per build configuration into `rudoroviz_juce`,
# which the plug-ins, the command-line tool, the tests and the benchmarks all link. Our
# own code only needs the headers and the shared settings, which `rudoroviz_juce_config`
# carries.
find_package(JUCE 7.0.5 CONFIG REQUIRED)

set(RUDOROVIZ_JUCE_MODULE_NAMES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors
    juce_audio_utils juce_dsp)

set(RUDOROVIZ_JUCE_MODULES "")
foreach(module IN LISTS RUDOROVIZ_JUCE_MODULE_NAMES)
    list(APPEND RUDOROVIZ_JUCE_MODULES juce::${module})
endforeach()

# Settings shared by every compile of JUCE and of our code, so class layouts agree.
set(RUDOROVIZ_JUCE_SETTINGS
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_JACK=1
    JUCE_ALSA=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    # Names the JACK client at run time (see the header).
    JUCE_APP_CONFIG_HEADER="${CMAKE_CURRENT_SOURCE_DIR}/Source/Framework/JuceAppConfig.h")

add_library(rudoroviz_juce_config INTERFACE)
foreach(module IN LISTS RUDOROVIZ_JUCE_MODULES)
    target_include_directories(rudoroviz_juce_config SYSTEM INTERFACE
        $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(rudoroviz_juce_config INTERFACE
        $<TARGET_PROPERTY:${module},INTERFACE_COMPILE_DEFINITIONS>)
endforeach()
target_compile_definitions(rudoroviz_juce_config INTERFACE ${RUDOROVIZ_JUCE_SETTINGS})

# Libraries JUCE's objects need at link time: the system libraries of every module
# (without compiling the modules' sources again) and Debian's image and network libraries.
set(RUDOROVIZ_JUCE_LINK_DEPS
    juce::pkgconfig_JUCE_IMG_LINUX_DEPS
    juce::pkgconfig_JUCE_CURL_LINUX_DEPS)
foreach(module IN LISTS RUDOROVIZ_JUCE_MODULES)
    list(APPEND RUDOROVIZ_JUCE_LINK_DEPS $<LINK_ONLY:${module}>)
endforeach()

# A sanitizer or fuzzing build may link the JUCE objects of an ordinary Release build
# instead of compiling JUCE again: only our own code needs the instrumentation, and the
# settings above are the same in every build.
set(RUDOROVIZ_PREBUILT_JUCE "" CACHE FILEPATH "librudoroviz_juce.a of another build to link instead of compiling JUCE")

if(RUDOROVIZ_PREBUILT_JUCE)
    if(NOT EXISTS "${RUDOROVIZ_PREBUILT_JUCE}")
        message(FATAL_ERROR "RUDOROVIZ_PREBUILT_JUCE: no file at ${RUDOROVIZ_PREBUILT_JUCE}")
    endif()
    add_library(rudoroviz_juce STATIC IMPORTED GLOBAL)
    set_target_properties(rudoroviz_juce PROPERTIES IMPORTED_LOCATION "${RUDOROVIZ_PREBUILT_JUCE}")
    target_link_libraries(rudoroviz_juce INTERFACE rudoroviz_juce_config ${RUDOROVIZ_JUCE_LINK_DEPS})
else()
    add_library(rudoroviz_juce STATIC ${CMAKE_CURRENT_SOURCE_DIR}/Source/Framework/JackClientName.cpp)
    target_link_libraries(rudoroviz_juce
        PRIVATE ${RUDOROVIZ_JUCE_MODULES}
        PUBLIC
            rudoroviz_juce_config
            juce::juce_recommended_config_flags
            juce::pkgconfig_JUCE_IMG_LINUX_DEPS
            juce::pkgconfig_JUCE_CURL_LINUX_DEPS)
    target_compile_definitions(rudoroviz_juce PRIVATE JUCE_STANDALONE_APPLICATION=1)
endif()
