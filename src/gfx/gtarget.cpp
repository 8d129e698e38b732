#include "gfx/gtarget.h"

#include "gfx/gcube.h"

// The cubes live in the default pool: a reset needs them released, and they
// come back empty for their owners to refill.
void gtarget_ReleaseDeviceResources()
{
    gcube_ReleaseAll();
}

void gtarget_RestoreDeviceResources()
{
    gcube_RecreateAll();
}
