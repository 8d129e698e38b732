// Stand-ins of the LOD stream: see lodstream.h.
#include "terrain/lodstream.h"

#include "core/svclog.h"

int lod_Open(int32_t grid, int32_t smallestTile, uint16_t*, const char* fileName)
{
    svclog_Add("lod_Open %d %d %.40s", grid, smallestTile, fileName ? fileName : "");
    return 0;
}

void lod_Close()
{
    svclog_Add("lod_Close");
}
