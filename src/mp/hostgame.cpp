/*
 * Holds the storage of the hosted game's globals, zero at start.
 */
#include "mp/hostgame.h"

HostGameSettings HostGame;
int32_t ServerFieldCount;
ServerField ServerFields[HOST_FIELDS];
