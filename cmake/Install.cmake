# Install rules: where each part goes under a prefix (~/.local, /usr/local, /usr), one
# component per format, and the desktop files, icons and manual pages made at build time.
#
#   component    what                                              where (under the prefix)
#   vst3         both VST3 bundles, each with its web view helper  lib/vst3
#   lv2          both LV2 bundles, each with its web view helper   lib/lv2
#   standalone   both standalone programs and their helper         lib/rudoroviz, linked from bin
#                desktop entries, icons, manual pages              share/applications, share/icons/hicolor, share/man/man1
#   cli          rudoroviz and its manual page                     bin, share/man/man1
#   doc          README and licence                                share/doc/rudoroviz
#   debian       the package's copyright file and changelog        share/doc/rudoroviz (only when asked for by name)
#
# The standalone programs live beside their helper, because the editor looks for the helper
# next to the file that holds it (after resolving links); bin holds relative links to them,
# so a whole prefix can be moved or unpacked anywhere.

set(RUDOROVIZ_INSTALL_PROGRAM_DIR lib/rudoroviz)
set(RUDOROVIZ_INSTALL_DOC_DIR share/doc/rudoroviz)
set(RUDOROVIZ_INSTALL_DATA_DIR "${CMAKE_CURRENT_BINARY_DIR}/install-data")
set(RUDOROVIZ_ICON_SIZES 16 22 24 32 48 64 128 256)
set(RUDOROVIZ_PACKAGE_MAINTAINER "Kestrune <${RUDOROVIZ_MAKER_EMAIL}>")

find_program(RUDOROVIZ_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(RUDOROVIZ_GZIP gzip REQUIRED)

# `cmake --install --strip` (and so the package) strips what install(TARGETS) does not: the
# programs copied by path and the shared objects and helpers inside the bundles. Shared
# objects keep their dynamic symbols with --strip-unneeded; the sections Debian's tools
# also drop go with them. `file` is relative to the prefix.
function(rudoroviz_strip_on_install component file)
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment
                                    --remove-section=.note \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${file}\"
                            RESULT_VARIABLE status)
            if(NOT status EQUAL 0)
                message(FATAL_ERROR \"could not strip ${file}\")
            endif()
        endif()" COMPONENT ${component})
endfunction()

# One record per standalone program: target, installed file name, name, generic name, summary
# (the manual page's and the desktop entry's comment), description, extra desktop
# categories and keywords.
set(RUDOROVIZ_PROGRAMS synth fx)
set(RUDOROVIZ_PROGRAM_synth_TARGET RudoroVIZAZ_Standalone)
set(RUDOROVIZ_PROGRAM_synth_FILE rudorovizaz-synth)
set(RUDOROVIZ_PROGRAM_synth_NAME "RudoroVIZAZ Synth")
set(RUDOROVIZ_PROGRAM_synth_GENERIC_NAME "Synthesizer")
set(RUDOROVIZ_PROGRAM_synth_SUMMARY "monophonic synthesizer with two filters, saturation and effects")
set(RUDOROVIZ_PROGRAM_synth_DESCRIPTION
    "a monophonic synth voice played from MIDI runs through a saturator, two filter slots with 58 filter types, an effect and a master section, moved by two LFOs, a step sequencer, an envelope follower and a modulation matrix.")
set(RUDOROVIZ_PROGRAM_synth_EXTRA_CATEGORIES "Midi;")
set(RUDOROVIZ_PROGRAM_synth_KEYWORDS "synthesizer;synth;filter;MIDI;")
set(RUDOROVIZ_PROGRAM_fx_TARGET RudoroVIZAZ_FX_Standalone)
set(RUDOROVIZ_PROGRAM_fx_FILE rudorovizaz-fx)
set(RUDOROVIZ_PROGRAM_fx_NAME "RudoroVIZAZ FX")
set(RUDOROVIZ_PROGRAM_fx_GENERIC_NAME "Audio Filter Effect")
set(RUDOROVIZ_PROGRAM_fx_SUMMARY "stereo dual-filter effect with saturation, delay, modulation and reverb")
set(RUDOROVIZ_PROGRAM_fx_DESCRIPTION
    "the audio input runs through a saturator, two filter slots with 58 filter types, an effect and a master section, moved by two LFOs, a step sequencer, an envelope follower and a modulation matrix. The input starts muted, to avoid feedback; un-mute it in the audio settings.")
set(RUDOROVIZ_PROGRAM_fx_EXTRA_CATEGORIES "")
set(RUDOROVIZ_PROGRAM_fx_KEYWORDS "filter;effect;distortion;delay;reverb;")

set(RUDOROVIZ_INSTALL_DATA_OUTPUTS "")
set(RUDOROVIZ_INSTALLABLE_TARGETS rudoroviz rudoroviz-webview)

foreach(program IN LISTS RUDOROVIZ_PROGRAMS)
    set(PROGRAM_FILE "${RUDOROVIZ_PROGRAM_${program}_FILE}")
    string(TOUPPER "${PROGRAM_FILE}" PROGRAM_FILE_UPPER)
    foreach(field NAME GENERIC_NAME SUMMARY DESCRIPTION EXTRA_CATEGORIES KEYWORDS)
        set(PROGRAM_${field} "${RUDOROVIZ_PROGRAM_${program}_${field}}")
    endforeach()
    set(PROGRAM_COMMENT "${PROGRAM_SUMMARY}")
    string(SUBSTRING "${PROGRAM_COMMENT}" 0 1 first)
    string(TOUPPER "${first}" first)
    string(SUBSTRING "${PROGRAM_COMMENT}" 1 -1 rest)
    set(PROGRAM_COMMENT "${first}${rest}")
    set(target "${RUDOROVIZ_PROGRAM_${program}_TARGET}")
    list(APPEND RUDOROVIZ_INSTALLABLE_TARGETS ${target})

    configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/program.desktop.in
                   "${RUDOROVIZ_INSTALL_DATA_DIR}/applications/${PROGRAM_FILE}.desktop" @ONLY)
    configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/program.1.in
                   "${RUDOROVIZ_INSTALL_DATA_DIR}/man/${PROGRAM_FILE}.1" @ONLY)
    # A relative link, so the installed tree works wherever it is unpacked.
    file(MAKE_DIRECTORY "${RUDOROVIZ_INSTALL_DATA_DIR}/bin")
    file(RELATIVE_PATH link_target "/prefix/bin" "/prefix/${RUDOROVIZ_INSTALL_PROGRAM_DIR}/${PROGRAM_FILE}")
    file(CREATE_LINK "${link_target}" "${RUDOROVIZ_INSTALL_DATA_DIR}/bin/${PROGRAM_FILE}" SYMBOLIC)

    # Manual pages are installed compressed, as man reads them and packages carry them.
    add_custom_command(
        OUTPUT "${RUDOROVIZ_INSTALL_DATA_DIR}/man/${PROGRAM_FILE}.1.gz"
        COMMAND ${RUDOROVIZ_GZIP} -9nkf "${RUDOROVIZ_INSTALL_DATA_DIR}/man/${PROGRAM_FILE}.1"
        DEPENDS "${RUDOROVIZ_INSTALL_DATA_DIR}/man/${PROGRAM_FILE}.1"
        VERBATIM)
    list(APPEND RUDOROVIZ_INSTALL_DATA_OUTPUTS "${RUDOROVIZ_INSTALL_DATA_DIR}/man/${PROGRAM_FILE}.1.gz")

    set(icon_svg "${CMAKE_CURRENT_SOURCE_DIR}/packaging/icons/${PROGRAM_FILE}.svg")
    foreach(size IN LISTS RUDOROVIZ_ICON_SIZES)
        set(icon_png "${RUDOROVIZ_INSTALL_DATA_DIR}/icons/${size}x${size}/${PROGRAM_FILE}.png")
        add_custom_command(
            OUTPUT "${icon_png}"
            COMMAND ${CMAKE_COMMAND} -E make_directory "${RUDOROVIZ_INSTALL_DATA_DIR}/icons/${size}x${size}"
            COMMAND ${RUDOROVIZ_RSVG_CONVERT} --width ${size} --height ${size} --output "${icon_png}" "${icon_svg}"
            DEPENDS "${icon_svg}"
            VERBATIM)
        list(APPEND RUDOROVIZ_INSTALL_DATA_OUTPUTS "${icon_png}")
        install(FILES "${icon_png}" DESTINATION share/icons/hicolor/${size}x${size}/apps COMPONENT standalone)
    endforeach()
    install(FILES "${icon_svg}" DESTINATION share/icons/hicolor/scalable/apps COMPONENT standalone)

    install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION ${RUDOROVIZ_INSTALL_PROGRAM_DIR}
            RENAME ${PROGRAM_FILE} COMPONENT standalone)
    rudoroviz_strip_on_install(standalone "${RUDOROVIZ_INSTALL_PROGRAM_DIR}/${PROGRAM_FILE}")
    install(FILES "${RUDOROVIZ_INSTALL_DATA_DIR}/bin/${PROGRAM_FILE}" DESTINATION bin COMPONENT standalone)
    install(FILES "${RUDOROVIZ_INSTALL_DATA_DIR}/applications/${PROGRAM_FILE}.desktop"
            DESTINATION share/applications COMPONENT standalone)
    install(FILES "${RUDOROVIZ_INSTALL_DATA_DIR}/man/${PROGRAM_FILE}.1.gz" DESTINATION share/man/man1
            COMPONENT standalone)
endforeach()
install(PROGRAMS $<TARGET_FILE:rudoroviz-webview> DESTINATION ${RUDOROVIZ_INSTALL_PROGRAM_DIR} COMPONENT standalone)
rudoroviz_strip_on_install(standalone "${RUDOROVIZ_INSTALL_PROGRAM_DIR}/rudoroviz-webview")

# The plug-in bundles as the build lays them out, helper included.
foreach(plugin IN ITEMS RudoroVIZAZ RudoroVIZAZ_FX)
    foreach(format IN ITEMS VST3 LV2)
        string(TOLOWER ${format} component)
        get_target_property(bundle ${plugin}_${format} JUCE_PLUGIN_ARTEFACT_FILE)
        install(DIRECTORY "${bundle}" DESTINATION lib/${component} USE_SOURCE_PERMISSIONS COMPONENT ${component})
        # The binaries inside: the shared object (named after the product) and the helper.
        get_target_property(product ${plugin} JUCE_PRODUCT_NAME)
        if(format STREQUAL "VST3")
            set(inside "lib/vst3/${product}.vst3/Contents/${JUCE_TARGET_ARCHITECTURE}-linux")
            set(object "${product}.so")
        else()
            set(inside "lib/lv2/${product}.lv2")
            set(object "lib${product}.so")
        endif()
        rudoroviz_strip_on_install(${component} "${inside}/${object}")
        rudoroviz_strip_on_install(${component} "${inside}/rudoroviz-webview")
        list(APPEND RUDOROVIZ_INSTALLABLE_TARGETS ${plugin}_${format})
    endforeach()
endforeach()

# rudoroviz and its manual page, made from its own --help and --version.
add_custom_command(
    OUTPUT "${RUDOROVIZ_INSTALL_DATA_DIR}/man/rudoroviz.1.gz"
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:rudoroviz> -DNAME=rudoroviz
            "-DSUMMARY=render RudoroVIZAZ Synth offline, list and edit its presets"
            "-DOUTPUT=${RUDOROVIZ_INSTALL_DATA_DIR}/man/rudoroviz.1"
            -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/ManPage.cmake
    COMMAND ${RUDOROVIZ_GZIP} -9nf "${RUDOROVIZ_INSTALL_DATA_DIR}/man/rudoroviz.1"
    DEPENDS rudoroviz ${CMAKE_CURRENT_SOURCE_DIR}/cmake/ManPage.cmake
    VERBATIM)
list(APPEND RUDOROVIZ_INSTALL_DATA_OUTPUTS "${RUDOROVIZ_INSTALL_DATA_DIR}/man/rudoroviz.1.gz")
install(TARGETS rudoroviz RUNTIME DESTINATION bin COMPONENT cli)
rudoroviz_strip_on_install(cli bin/rudoroviz)
install(FILES "${RUDOROVIZ_INSTALL_DATA_DIR}/man/rudoroviz.1.gz" DESTINATION share/man/man1 COMPONENT cli)

install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/README.md ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE
        DESTINATION ${RUDOROVIZ_INSTALL_DOC_DIR} COMPONENT doc)

# A package's own documents: the machine-readable copyright file and the changelog.
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog.in "${RUDOROVIZ_INSTALL_DATA_DIR}/doc/changelog" @ONLY)
add_custom_command(
    OUTPUT "${RUDOROVIZ_INSTALL_DATA_DIR}/doc/changelog.gz"
    COMMAND ${RUDOROVIZ_GZIP} -9nkf "${RUDOROVIZ_INSTALL_DATA_DIR}/doc/changelog"
    DEPENDS "${RUDOROVIZ_INSTALL_DATA_DIR}/doc/changelog"
    VERBATIM)
list(APPEND RUDOROVIZ_INSTALL_DATA_OUTPUTS "${RUDOROVIZ_INSTALL_DATA_DIR}/doc/changelog.gz")
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/README.md ${CMAKE_CURRENT_SOURCE_DIR}/packaging/copyright
              "${RUDOROVIZ_INSTALL_DATA_DIR}/doc/changelog.gz"
        DESTINATION ${RUDOROVIZ_INSTALL_DOC_DIR} COMPONENT debian EXCLUDE_FROM_ALL)

add_custom_target(rudoroviz-install-data ALL DEPENDS ${RUDOROVIZ_INSTALL_DATA_OUTPUTS})
# Everything the install rules copy, for scripts that build just that.
add_custom_target(rudoroviz-installables DEPENDS rudoroviz-install-data ${RUDOROVIZ_INSTALLABLE_TARGETS})
