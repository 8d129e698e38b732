// Stand-ins: see hud_stub.h.
#include "hud/hud_stub.h"

#include "core/svclog.h"

// Zero until something outside writes them: the functions below only log their calls and touch
// neither this table nor the three flags after it.
uint32_t HudColours[HUD_COLOURS];
int32_t ScoreWindowShown;
int32_t OverlayWindowShown;
int32_t OverlayRoundFlag;

void hud_LoadDefs()
{
    svclog_Add("hud_LoadDefs");
}

void hud_LoadTextures()
{
    svclog_Add("hud_LoadTextures");
}

// All four strings go into the log format's %s fields, so each must be a valid terminated string;
// no style is stored here.
void hud_AddBoxStyle(const char* name, const char* border, const char* tile, const char* monogram)
{
    svclog_Add("hud_AddBoxStyle %s %s %s %s", name, border, tile, monogram);
}

void hud_BuildBoxStyle(const char* name)
{
    svclog_Add("hud_BuildBoxStyle %s", name);
}

void hud_InitMfd()
{
    svclog_Add("hud_InitMfd");
}

void hud_FreeTextures()
{
    svclog_Add("hud_FreeTextures");
}

void hud_Free()
{
    svclog_Add("hud_Free");
}

void hud_FreeBoxStyles()
{
    svclog_Add("hud_FreeBoxStyles");
}

void hud_FreeMarkerTextures()
{
    svclog_Add("hud_FreeMarkerTextures");
}

void ovr_LoadMissionNames()
{
    svclog_Add("ovr_LoadMissionNames");
}

void ovr_Free()
{
    svclog_Add("ovr_Free");
}
