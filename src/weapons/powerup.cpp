#include "weapons/powerup.h"

void powerup_FreeDefs() { }
