// Power-up definitions. Least form until the weapons are built: nothing is
// loaded, so there is nothing to free.
#pragma once

// Releases the power-up definitions (shutdown and mission teardown).
void powerup_FreeDefs();
