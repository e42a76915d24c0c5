// The plug-in wrappers (Standalone, VST3, LV2) create the processor through this.
#include "PluginProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new znt::RudoroVizazProcessor();
}
