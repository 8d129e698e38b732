/*
 * An empty release function: calling it changes nothing, however often.
 */
#include "weapons/ammo.h"

void ammo_FreeDefs() { }
