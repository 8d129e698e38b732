// The messages a client sends when its player acts. Least form until they
// are built: the reload notice reloads the slot where the server runs.
#pragma once
#include <cstdint>

// The reload notice (message 37): the person's pool index and the slot
// (category x 18 + rank, 255 for an item that reloads as a whole).
void client_SendReloadNotice(int32_t poolIndex, int32_t slotIndex);
