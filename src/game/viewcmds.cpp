/*
 * Steps the view levels, opens and closes the command map, and renders faces of the environment
 * cube. The two commands change the shared ViewSettings and OverlayState and draw nothing
 * themselves. A cube face is a whole scene of its own: view parameters give a frustum, the target
 * is cleared, and the sky comes first and the sorted queue last between scene begin and end.
 */
#include "game/viewcmds.h"

#include "audio/sound.h"
#include "core/svclog.h"
#include "game/gameframe.h"
#include "core/input.h"
#include "frontend/profile.h"
#include "gfx/ghw.h"
#include "gfx/tex.h"
#include "hud/cmap.h"
#include "hud/overlay.h"
#include "mp/clientmsg.h"
#include "render/drawqueue.h"
#include "render/models/gpmdraw.h"
#include "render/render.h"
#include "soldiers/player.h"
#include "soldiers/weaponview.h"
#include "terrain/env.h"
#include "terrain/trndraw.h"
#include "world/dcb.h"
#include "world/frustum.h"

const SoundTrigger* CmapOpenSound;
const SoundTrigger* CmapCloseSound;

void game_CycleViewLevel()
{
    ViewSettings_t& s = ViewSettings;
    if (player_ZoomActive()) {
        // Level 10 steps to 11, which is past the last, and becomes 0; no flag flips here.
        if (++s.zoomedLevel > VIEW_LEVEL_MAX) s.zoomedLevel = 0;
        return;
    }
    // Past the last level the view flag flips and the levels start again;
    // the level never stays above the last one, whichever way the flag went.
    if (++s.level > VIEW_LEVEL_MAX) {
        s.flag = !s.flag;
        s.level = 0;
    }
}

void game_ToggleCommandMap()
{
    OverlayState.commandMap = !OverlayState.commandMap;
    if (OverlayState.commandMap) {
        const Dcb* p = LocalPlayer.object;
        const bool armoury = p && (p->flags & 0x1000000);
        cmap_SelectPage(armoury || client_GetStartDelay() != 0 ? 4 : 0);
        snd_Play2D(CmapOpenSound);
    } else {
        snd_Play2D(CmapCloseSound);
    }
    input_PollMouse();
}

void game_EnvCubeFace(const D3DMATRIX* view, int face, int size)
{
    render_EnvCubeFace((const Matrix4*)view, face, size);
}

void render_EnvCubeFace(const Matrix4*, int32_t face, int32_t size)
{
    // Yaw and pitch of each face's view direction.
    static const BinAngle directions[6][2] = {
        { 0xC0000000u, 0 },
        { 0x40000000u, 0 },
        { 0, 0x40000000u },
        { 0, 0xC0000000u },
        { 0, 0 },
        { 0x80000000u, 0 },
    };
    // The face indexes the table above, so it is checked before use.
    if (face < 0 || face > 5 || size <= 0) return;
    ViewParams v {};
    v.camera.x = EnvCubeCentre.x;
    v.camera.y = EnvCubeCentre.y;
    v.camera.z = EnvCubeCentre.z;
    v.camera.yaw = directions[face][0];
    v.camera.pitch = directions[face][1];
    v.screenWidth = size;
    v.screenHeight = size;
    // The edges are inclusive: a 256-pixel face runs from 0 to 255.
    v.right = size - 1;
    v.bottom = size - 1;
    // Degrees with 16 fraction bits: 0x5A is 90.
    v.fov = 0x5A0000;
    // This overwrites the frame's shared frustum and does not put it back.
    world_BuildViewFrustum(&GameFrame.frustum, &v);
    game_ClearView(EnvSettings.fog.current | 0xFF000000u);
    polytrn_PrepareSky();
    if (ghw_BeginScene() != 0) return;
    tex_ResetFogMode();
    polytrn_SetViewAndDrawSky(1);
    polytrn_DrawView(0);
    render_RestoreModelDefaults();
    tex_DarkenScreen(size, size);
    render_DrawSkyLayers();
    tex_DrawSortedQueue();
    ghw_EndScene();
}
