// The JACK client name of the running program, compiled into the framework library.
#include "JuceAppConfig.h"

#include <juce_events/juce_events.h>

#include <string>

const char* rudorovizJackClientName()
{
    // The application object of a standalone program knows its product name; a program
    // without one (the tests, the command-line tool) takes the family name.
    static const std::string name = []
    {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            return app->getApplicationName().toStdString();
        return std::string("RudoroVIZAZ");
    }();
    return name.c_str();
}
