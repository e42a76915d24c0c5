// The one-pole filter is entirely inline; this unit keeps the header self-contained.
#include "OnePole.h"
