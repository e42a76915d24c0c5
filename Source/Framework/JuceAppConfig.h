// Settings every compile of the framework and of our code sees (JUCE_APP_CONFIG_HEADER).
#pragma once

// The framework is compiled once for every program and plug-in variant, so the JACK
// client's name cannot be a compile-time constant: the standalone programs register
// under their own names ("RudoroVIZAZ Synth", "RudoroVIZAZ FX") at run time.
const char* rudorovizJackClientName();
#define JUCE_JACK_CLIENT_NAME rudorovizJackClientName()
