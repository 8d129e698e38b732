// Stand-ins: see soldiers_stub.h.
#include "soldiers/soldiers_stub.h"

#include "core/svclog.h"

// Zero until something sets it, as is FollowCameraOn; no function in this source changes either
// one.
int32_t PlayerMissionRunning;
int32_t FollowCameraOn;

void anim_ReloadMaps()
{
    svclog_Add("anim_ReloadMaps");
}

void anim_FreeMaps()
{
    svclog_Add("anim_FreeMaps");
}

void player_ResetCarried()
{
    svclog_Add("player_ResetCarried");
}

void player_EaseStep()
{
    svclog_Add("player_EaseStep");
}

// The counter goes into the log text, so successive calls can be told apart there.
void cmd_RunUpdate(int32_t updateCounter)
{
    svclog_Add("cmd_RunUpdate %d", updateCounter);
}

void cam_FollowStep()
{
    svclog_Add("cam_FollowStep");
}

void keypress_Reset()
{
    svclog_Add("keypress_Reset");
}
