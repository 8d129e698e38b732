// Render targets and environment cubes. None exist yet: the device reset
// calls are here, empty, until the render-target work fills them.
#pragma once

// Releases the device textures and depth surfaces of every render target and of
// the cubes without their keep-on-reset flag.
void gtarget_ReleaseDeviceResources();
// Recreates the environment cubes, then the render targets.
void gtarget_RestoreDeviceResources();
