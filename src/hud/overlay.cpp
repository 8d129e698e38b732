#include "hud/overlay.h"

#include <cstring>

#include "core/str.h"
#include "core/svclog.h"
#include "core/textlookup.h"
#include "hud/hudpanel.h"
#include "hud/keyhelp.h"
#include "hud/ovrpages.h"
#include "soldiers/msglog.h"
#include "world/world.h"

OverlayState_t OverlayState;
int32_t MapViewMode;
static const int32_t kDefaultColumns[OVR_LAYOUT_COLUMNS] = {0, 16, 520, 16, 520, 0, 0, 0};
int32_t OverlayColumns[OVR_LAYOUT_COLUMNS] = {0, 16, 520, 16, 520, 0, 0, 0};

void ovr_Reset()
{
    memset(&OverlayState, 0, sizeof OverlayState);
    // Every mission starts with the full team tags and without the enemies'.
    OverlayState.friendlyTagMode = 1;
    hud_SetEnemyTags(0);
    for (uint32_t& c : OverlayState.hudColours)
        c = 0xFFFFFFFFu;
    memcpy(OverlayColumns, kDefaultColumns, sizeof OverlayColumns);
}

void ovr_CycleMapView()
{
    if (++MapViewMode > 2 || MapViewMode < 0) MapViewMode = 0;
}

int32_t ovr_GetLayoutColumn(int32_t index)
{
    return index >= 0 && index < OVR_LAYOUT_COLUMNS ? OverlayColumns[index] : 0;
}

int32_t CommandMapLastEvent;

void CommandMapMouse(int32_t event, uint32_t buttons)
{
    CommandMapLastEvent = event;
}

// ---- mission messages ----

char OvrEndGameText[OVR_OUTCOME_TEXT];
int32_t OvrEndGameWon;
char OvrEpilogueText[OVR_OUTCOME_TEXT];

void ovr_ShowMissionMessage(const char* text)
{
    if (!text || !text[0])
        return;
    svclog_Add("ovr_ShowMissionMessage %s", text);
    console_AddMessage(text, -1, 930);
}

void ovr_SetEndGameText(const char* text, int32_t won)
{
    svclog_Add("ovr_SetEndGameText %d %s", won, text ? text : "");
    str_Copy(OvrEndGameText, sizeof OvrEndGameText, text);
    OvrEndGameWon = won;
}

void ovr_SetEpilogueText(const char* text)
{
    svclog_Add("ovr_SetEpilogueText %s", text ? text : "");
    str_Copy(OvrEpilogueText, sizeof OvrEpilogueText, text);
}

void ovr_ShowDirective(int32_t objective, int32_t winFlag, int32_t showFlag)
{
    if (!showFlag)
        return;
    char key[32];
    int32_t base = winFlag ? MHDR_WIN_MESSAGE : MHDR_LOSE_MESSAGE;
    int32_t number = objective >= 0 && objective < 32 ? world_HeaderByte(base + objective) : 0;
    str_Format(key, sizeof key, winFlag ? "STRWINDIRECTIVE%03i" : "STRLOSEDIRECTIVE%03i", (int)number);
    const char* text = text_MissionStringB(winFlag ? "WinConditions" : "LoseConditions", key);
    svclog_Add("ovr_ShowDirective %d %d", objective, winFlag);
    console_AddMessage(text_GameString("Misc", "STRMISC_NEWOBJECTIVE"), -1, 930);
    if (text && strlen(text) >= 2)
        console_AddMessage(text, -1, 930);
}

int32_t ScoreWindowShown;
int32_t OverlayWindowShown;
int32_t OverlayRoundFlag;

void ovr_LoadMissionNames()
{
    svclog_Add("ovr_LoadMissionNames");
}

void ovr_Free()
{
    svclog_Add("ovr_Free");
}

void ovr_DrawAll(Screen2D* screen)
{
    svclog_Add("ovr_DrawAll");
    ovr_DrawPages(screen);
    keyhelp_Draw(screen);
}
