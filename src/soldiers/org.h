// Soldier orientation helpers. Least form until the soldiers are built.
#pragma once

// Start-up: builds the two fixed orientation matrices of the soldier code.
void org_InitFixedOrients();
