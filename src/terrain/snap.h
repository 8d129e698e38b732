// The save-slot picture: the current view rendered small (128 x 128) into its
// own target with the optical devices the player sees (binoculars, scope
// ring, sight overlay, night vision), read back and written beside the save
// as a 24-bit PCX. The game supplies the camera and the player's devices
// through SnapHook and the scene through the view effects' hooks.
#pragma once
#include <cstdint>

#include "core/math.h"

struct GTarget;

enum
{
    SNAP_SIDE = 128,
};

struct SnapState
{
    GTarget* target;
    int32_t width, height; // both 128
};
extern SnapState Snap;

// The view the picture is taken of: the follow camera's placement (with the
// binocular aim offset while the binoculars are up) and the devices in use.
struct SnapView
{
    Orient camera;
    int32_t ownView; // the follow camera looks through the local player's eyes
    int32_t binoculars, nightVision;
    int32_t scoped, sighted; // only while a zoomed view is active
    int32_t zoomLevel; // at least 1
};
struct SnapHooks
{
    // Fills the view; 0 when there is none to take (no player, no camera).
    int32_t (*view)(SnapView* out);
    void (*drawScopeOverlay)(); // the sighted weapon's picture over the screen
};
extern SnapHooks SnapHook;

void snap_CreateTarget();
void snap_DestroyTarget();
// Renders the view into the target; 0, or -1 with no target or scene.
int snap_RenderView(const SnapView* view);
// Renders the current view and writes it as the PCX "<name without its
// extension>.pcx" through the writer of files for the player. 0 written;
// otherwise the image writer's code (1 not created, 3 no memory, 4 not put
// in place) or -1 when there was nothing to render. The save does not look.
int snap_WritePcx(const char* name);
