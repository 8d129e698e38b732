#include "terrain/particle.h"

void part_FreeDefinitions() { }
