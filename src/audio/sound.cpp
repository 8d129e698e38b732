// The mission's sound sets and dialogs, and stand-ins of the positional game
// sounds: see sound.h.
#include "audio/sound.h"

#include "audio/audio.h"
#include "audio/sndtrig.h"
#include "core/file.h"
#include "core/gamestate.h"
#include "core/str.h"
#include "core/svclog.h"
#include "frontend/cfgfile.h"
#include "mission/dlg.h"
#include "soldiers/msglog.h"
#include "world/bms.h"

enum
{
    SND_DIALOG_RATE = 62, // the dialog manager counts in game updates
    SND_MESSAGE_TIME = 930,
};

static SoundTriggerSet s_gameSet;
static SoundTriggerSet s_secondSet;

void snd_ResetLoops(const char* name) { }

SoundTriggerSet* snd_GameSet()
{
    return &s_gameSet;
}

SoundTriggerSet* snd_SecondSet()
{
    return &s_secondSet;
}

void snd_DialogFileName(char* out, int32_t cap)
{
    if (!out || cap <= 0) return;
    MissionHeader h;
    mission_ParseHeader(mission_HeaderBytes(), &h);
    str_Copy(out, (size_t)cap, h.dialog[0] ? h.dialog : MissionFileName);
    char* name = out;
    for (char* p = out; *p; p++)
        if (*p == '/' || *p == '\\') name = p + 1;
    char* dot = nullptr;
    for (char* p = name; *p; p++)
        if (*p == '.') dot = p;
    if (dot) *dot = 0;
    str_Append(out, (size_t)cap, ".dbf");
}

void snd_LoadVoiceBanks(const char* first, const char* second)
{
    sndtrig_Load(first, &s_gameSet);
    if (second && file_Exists(second)) sndtrig_Load(second, &s_secondSet);
    char dialogs[MISSION_FILE_NAME + 8];
    snd_DialogFileName(dialogs, (int32_t)sizeof dialogs);
    if (!file_Exists(dialogs)) return;
    dlg_Load(dialogs);
    dlg_SetRate(SND_DIALOG_RATE);
    dlg_SetLineCallback(snd_DialogLineCallback);
    dlg_SetTextCallback(snd_DialogTextCallback);
}

void snd_StopGameSounds()
{
    dlg_ResetActive();
    audio_StopAll();
    dlg_ReleaseFinishedAudio();
    sndtrig_UnloadSounds(&s_gameSet);
    sndtrig_UnloadSounds(&s_secondSet);
}

void snd_FreeVoiceBanks()
{
    snd_StopGameSounds();
    dlg_Clear();
    sndtrig_FreeSet(&s_secondSet);
    sndtrig_FreeSet(&s_gameSet);
}

int snd_DialogLineCallback(DlgLineInfo* info)
{
    int32_t level = GameSettings.DialogueLevel;
    if (level == 0) return 0;
    info->pan = 0;
    info->pitch = 0x10000;
    info->volume = info->volume ? info->volume * level / 256 : level * 255 / 256;
    return 1;
}

void snd_DialogTextCallback(const char* text)
{
    if (text && text[0]) console_AddMessage(text, -1, SND_MESSAGE_TIME);
}

int snd_PlayMissionDialog(int32_t n)
{
    if (n == 0) return 0;
    char name[32];
    str_Format(name, sizeof name, "dlg%03i", (int)n);
    return dlg_Play(name);
}

void snd_PlayAtPos(const char* trigger, int32_t x, int32_t y, int32_t z)
{
    svclog_Add("snd_PlayAtPos %s %d %d %d", trigger ? trigger : "", x, y, z);
}

void snd_ResetTables()
{
    svclog_Add("snd_ResetTables");
}

void snd_StopMissionSounds()
{
    svclog_Add("snd_StopMissionSounds");
}

void snd_TickDelayed()
{
    svclog_Add("snd_TickDelayed");
}

void snd_TickCooldowns()
{
    svclog_Add("snd_TickCooldowns");
}

void snd_UpdatePositional(int32_t updateCounter)
{
    svclog_Add("snd_UpdatePositional %d", updateCounter);
}

void snd_Play2D(const SoundTrigger* trigger)
{
    svclog_Add("snd_Play2D %.24s", trigger ? trigger->name : "");
}

int snd_PlayPanned(const char* trigger, int32_t distance, int32_t pan)
{
    svclog_Add("snd_PlayPanned %.24s %d %d", trigger ? trigger : "", distance, pan);
    return 0;
}
