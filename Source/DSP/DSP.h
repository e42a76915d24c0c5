// One include for every DSP block of the program.
#pragma once

// Every DSP block of the program: standard C++ only, no framework.
#include "Decibels.h"
#include "DelayLine.h"
#include "FDNReverb.h"
#include "FastMath.h"
#include "FilterChannel.h"
#include "FxUnit.h"
#include "OnePole.h"
#include "Oversampler.h"
#include "SVF.h"
#include "Saturator.h"
