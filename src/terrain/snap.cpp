// The save-slot picture: see snap.h.
#include "terrain/snap.h"

#include <bit>

#include "core/fileext.h"
#include "core/str.h"
#include "gfx/draw2d.h"
#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/gtarget.h"
#include "gfx/imgfile.h"
#include "terrain/env.h"
#include "terrain/viewfx.h"
#include "world/frustum.h"

SnapState Snap;
SnapHooks SnapHook;

namespace {

const float CLEAR_DEPTH = 0.99997f;

// Field of view (16.16 degrees): the environment's, a scoped zoom's 80 over
// the magnification, a sighted zoom's 64; the binoculars' 20 above all.
int32_t FieldOfView(const SnapView& v)
{
    int32_t fov = EnvSettings.fov;
    if (v.scoped) fov = (80 << 16) / (v.zoomLevel < 1 ? 1 : v.zoomLevel);
    if (v.sighted) fov = 64 << 16;
    if (v.binoculars) fov = 20 << 16;
    return fov;
}

void Overlays(const SnapView& v)
{
    if (v.binoculars)
        viewfx_DrawBinocularOverlay();
    else if (v.sighted && !v.nightVision) {
        if (SnapHook.drawScopeOverlay) SnapHook.drawScopeOverlay();
    } else if (v.scoped)
        viewfx_DrawScopeRing();
}

} // namespace

void snap_CreateTarget()
{
    Snap.width = Snap.height = SNAP_SIDE;
    if (!Snap.target) Snap.target = gtarget_Create(Snap.width, Snap.height);
}

void snap_DestroyTarget()
{
    if (Snap.target) gtarget_Destroy(Snap.target);
    Snap.target = nullptr;
}

int snap_RenderView(const SnapView* view)
{
    if (!Snap.target || !view) return -1;
    const SnapView& sv = *view;
    ViewParams v {};
    v.camera = sv.camera;
    v.screenWidth = Snap.width;
    v.screenHeight = Snap.height;
    v.right = Snap.width - 1;
    v.bottom = Snap.height - 1;
    v.fov = FieldOfView(sv);
    // The night-vision picture is the last one composed: no scene of its own.
    // The terrain is not clipped at the water: its clip pass is prepared for
    // the frame's own view only and would cut the ground into bands here.
    if (!sv.nightVision && ViewfxHook.prepareZoomScene) ViewfxHook.prepareZoomScene(&v, 1.0f);
    if (gtarget_Select(Snap.target, EnvSettings.skyFog.current, CLEAR_DEPTH) != 0) return -1;
    if (ghw_BeginScene() != 0) {
        gtarget_Deselect(Snap.target);
        return -1;
    }
    const Screen2D saved = Screen;
    Screen = Screen2D { Snap.width, Snap.height, 0, 0, Snap.width, Snap.height };
    if (sv.nightVision) {
        viewfx_ComposeNightVision();
        if (sv.binoculars)
            viewfx_DrawBinocularOverlay();
        else if (sv.scoped)
            viewfx_DrawScopeRing();
    } else {
        const int32_t weapon = sv.ownView && !sv.scoped && !sv.sighted && !sv.binoculars;
        if (ViewfxHook.drawZoomScene) ViewfxHook.drawZoomScene(&v, 0.75f, weapon, 0);
        Overlays(sv);
    }
    Screen = saved;
    ghw_EndScene();
    gtarget_Deselect(Snap.target);
    return 0;
}

int snap_WritePcx(const char* name)
{
    if (!name || !SnapHook.view) return -1;
    char path[260];
    if (str_Copy(path, sizeof path, name) != 0 || file_SetExtension(path, sizeof path, "pcx") != 0) return 1;
    SnapView v {};
    if (!SnapHook.view(&v) || snap_RenderView(&v) != 0) return -1;
    ImageBuffer img;
    tex_ClearImage(&img);
    if (tex_AllocImage(&img, Snap.width, Snap.height) != 0) return 3;
    const int32_t count = Snap.width * Snap.height;
    int rc = -1;
    if (Snap.target->GetSnapshot(nullptr, img.pixels, count, 1) == 0) {
        // The top byte of a read-back pixel means nothing.
        for (int32_t i = 0; i < count; i++)
            img.pixels[i] |= 0xFF000000u;
        rc = pcx_WriteGreyHeader(&img, path);
    }
    tex_FreeImage(&img);
    return rc;
}
