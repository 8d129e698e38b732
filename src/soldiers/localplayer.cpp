/*
 * Holds the shared LocalPlayer record, zeroed at start, so object begins null.
 */
#include "soldiers/localplayer.h"

LocalPlayer_t LocalPlayer;
