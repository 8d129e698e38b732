/*
 * Defines the network game's three settings, which start at zero.
 */
#include "mp/gamelimits.h"

int32_t NetPlayerLimit;
int32_t NetTeamCount;
int32_t NetGameType;
