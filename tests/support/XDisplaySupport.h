// Window tests on a bare X server (Xvfb, no window manager): a test process is not a
// standalone application, so it ignores X errors as the standalone program does (see
// XErrors.h).
#pragma once

#include "Editor/XErrors.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace znt::test
{
inline void ignoreXErrors()
{
    znt::ignoreXErrors();
}

// Empty when a window can be opened here (and X errors are then ignored), else the
// reason a window test is skipped.
inline juce::String windowUnavailableReason()
{
    if (juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isEmpty())
        return "no X display";
    ignoreXErrors();
    return {};
}
} // namespace znt::test
