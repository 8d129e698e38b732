// Particle definitions. Least form until the particle system is built:
// nothing is loaded, so there is nothing to free.
#pragma once

// Frees the particle definitions (shutdown).
void part_FreeDefinitions();
