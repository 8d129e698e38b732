#include "gfx/gtarget.h"

void gtarget_ReleaseDeviceResources() {}

void gtarget_RestoreDeviceResources() {}
