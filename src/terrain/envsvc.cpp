/*
 * Defines the shared environment values; the two without initialisers start at zero.
 */
#include "terrain/envsvc.h"

int32_t EnvFogDistance;
int32_t EnvWind;
int32_t ViewDistance = 0x7FFFFFFF;
