// Game-command arguments: any run of commands with any arguments, in single
// player, as a network client or as a host, leaves every stepped value within
// its limits and every window switch at one of its values. The first byte
// picks the role; then each 20 bytes are a command as an input recording
// holds it (id with the reverse flag in bit 31, tick, three arguments, all
// little-endian).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/gamestate.h"
#include "core/netgame.h"
#include "frontend/profile.h"
#include "fuzz_target.h"
#include "hud/overlay.h"
#include "mp/clientmsg.h"
#include "mp/server.h"
#include "soldiers/cmdqueue.h"
#include "soldiers/command.h"
#include "soldiers/console.h"
#include "soldiers/gamecmd.h"
#include "soldiers/player.h"
#include "soldiers/trackcam.h"

static int32_t Le32(const uint8_t* p)
{
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

static bool Within(int32_t v, int32_t lo, int32_t hi)
{
    return v >= lo && v <= hi;
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool once = (cmd_BuildTable(), console_Init(), server_AllocPlayerTable(8), true);
    (void)once;
    if (size < 1) return 0;
    CmdMainQueue.count = 0;
    client_ClearSent();
    profile_ResetSettings();
    ovr_Reset();
    MapViewMode = 0;
    player_Reset();
    gamecmd_Reset();
    FollowCamState = FollowCam_t {};
    FollowCamState.distance = 0x10000;
    LocalPlayer.radarRange = LocalPlayer.mapRange = 0x10000;
    GamePaused = MissionOver = MissionEndCode = 0;
    NetGame = data[0] & 1;
    LocalServer = (data[0] >> 1) & 1;
    ServerHasPlayer = 1;
    ClientSpawnPointCount = (int32_t)(int8_t)data[0] * 4; // negative, within and past the list
    PlayerSlots[3].inUse = 1;

    for (size_t at = 1; at + 20 <= size; at += 20) {
        const uint32_t id = (uint32_t)Le32(data + at);
        gamecmd_Run((int32_t)(id & CMD_ID_MASK), Le32(data + at + 8), Le32(data + at + 12),
            Le32(data + at + 16), (id & CMD_REVERSE) ? 1 : 0);
        if (!Within(ProfileSettings.mouseSensitivity, GCMD_MOUSE_MIN, GCMD_MOUSE_MAX)) abort();
        if (!Within(LocalPlayer.radarRange, GCMD_RADAR_MIN, GCMD_RADAR_MAX)) abort();
        if (!Within(LocalPlayer.mapRange, GCMD_RADAR_MIN, GCMD_RADAR_MAX)) abort();
        if (!Within(FollowCamState.pitchOffset, GCMD_PITCH_MIN, GCMD_PITCH_MAX)) abort();
        if (!Within(FollowCamState.distance, GCMD_DISTANCE_MIN, GCMD_DISTANCE_MAX)) abort();
        const OverlayState_t& o = OverlayState;
        if (!Within(o.briefing, 0, 2) || o.briefing == 1 || (o.objectives != 0 && o.objectives != 255))
            abort();
        if (!Within(o.friendlyTagMode, 0, 2) || !Within(o.playerListMode, 0, 2) || !Within(MapViewMode, 0, 2))
            abort();
        if (CmdMainQueue.count > CMD_QUEUE_CELLS) abort();
        if (CmdMainQueue.count == CMD_QUEUE_CELLS) CmdMainQueue.count = 0;
    }
    return 0;
}
