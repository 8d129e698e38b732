/*
 * Defines the soldier start-up call, which returns without touching any state.
 */
#include "soldiers/org.h"

void org_InitFixedOrients() { }
