#include "frontend/keys.h"

int keys_LoadTables(int32_t deviceCover)
{
    return 0;
}
