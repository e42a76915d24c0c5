// The wrappers of the "RudoroVIZAZ FX" plug-in create the processor through this.
#include "FxProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new znt::RudoroVizazFxProcessor();
}
