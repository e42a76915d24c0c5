# The Debian package, made by CPack from the install rules (`cpack -G DEB` in the build
# folder, or scripts/package.sh): one package "rudoroviz" holding every component, under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rudoroviz)
set(CPACK_PACKAGE_VENDOR Kestrune)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${RUDOROVIZ_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Stripped binaries, files owned by root with the usual modes, as Debian's tools expect.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# All components in one package, the copyright file and changelog among them; the plain
# licence text is left out, the copyright file names it.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL vst3 lv2 standalone cli debian)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME rudoroviz)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${RUDOROVIZ_MAKER_WEBSITE}")
# Dependencies come from the binaries' own links (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The first line is the synopsis; CPack indents the rest and writes empty lines as " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "dual-filter synthesizer and effect, standalone and as VST3/LV2 plug-ins
RudoroVIZAZ Synth is a monophonic synth voice, or the audio input, run through
a saturator, two filter slots with 58 filter types in four routings, a delay,
modulation or reverb effect and a master section. Two LFOs, a 16-step
sequencer, an envelope follower and an 8-slot modulation matrix move it all.

This package holds the instrument RudoroVIZAZ Synth and the effect
RudoroVIZAZ FX, each as a VST3 plug-in, an LV2 plug-in and a standalone
program for ALSA and JACK, and the command-line tool rudoroviz, which renders
the sound offline and lists and edits presets.")

include(CPack)
