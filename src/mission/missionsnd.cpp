/*
 * Keeps a small in-memory clip bank and a table of channel serials, and writes most requests to
 * the service log instead of making sound. Clips enter through msnd_AddClip and are found by name;
 * playing one stamps its slot with a new serial, which the returned handle carries. Later calls
 * compare that serial with the slot's, so a handle goes stale once its slot is reused, stopped or
 * reset. The callbacks at the end serve the dialog code and share only the dialogue level.
 */
#include "mission/missionsnd.h"

#include <cstring>

#include "core/str.h"
#include "core/svclog.h"
#include "mission/dlg.h"
#include "soldiers/msglog.h"

static DlgClip s_clips[MSND_BANK_CLIPS];
static int32_t s_clipCount;
static char s_bank[128];
static int32_t s_playing[MSND_CHANNELS]; // serial of the sound each channel plays, 0 = none
static uint32_t s_serial;
int32_t MsndDialogueLevel = 255;

int msnd_LoadBank(const char* path)
{
    svclog_Add("sndtrig_Load %s", path ? path : "");
    str_Copy(s_bank, sizeof s_bank, path);
    return 0;
}

void msnd_FreeBank()
{
    s_bank[0] = 0;
    s_clipCount = 0;
    memset(s_clips, 0, sizeof s_clips);
}

const char* msnd_BankName()
{
    return s_bank;
}

int msnd_AddClip(const char* name, int32_t volume, uint32_t rateWord, uint32_t lengthWord)
{
    // A null name is refused with the same -1 as a full bank.
    if (!name || s_clipCount >= MSND_BANK_CLIPS) return -1;
    DlgClip& c = s_clips[s_clipCount++];
    str_Copy(c.name, sizeof c.name, name);
    c.volume = volume;
    c.rateWord = rateWord;
    c.lengthWord = lengthWord;
    c.loaded = 0;
    return 0;
}

// Searches in the order of adding, so of two clips with equal names the first is found. The
// pointer is into s_clips itself: msnd_FreeBank zeroes what it points to.
DlgClip* msnd_FindClip(const char* name)
{
    if (!name) return nullptr;
    for (int32_t i = 0; i < s_clipCount; i++)
        if (str_ICmp(s_clips[i].name, name) == 0) return &s_clips[i];
    return nullptr;
}

DlgClip* msnd_LoadClip(const char* name)
{
    DlgClip* c = msnd_FindClip(name);
    if (c) c->loaded = 1;
    return c;
}

int32_t msnd_ClipVolume(const char* name)
{
    const DlgClip* c = msnd_FindClip(name);
    return c ? c->volume : -1;
}

void msnd_FreeClipData(DlgClip* clip)
{
    // Clearing the flag makes a second call do nothing, so each load is logged as freed at most
    // once.
    if (clip && clip->loaded) {
        svclog_Add("sndtrig_FreeClip %s", clip->name);
        clip->loaded = 0;
    }
}

// A handle is the channel slot in the low six bits over a serial, as the
// mixer's handles carry the slot in the low bits of the sound's address.
uint32_t msnd_PlayInSlot(
    int32_t slot, DlgClip* clip, int32_t pan, int32_t volume, int32_t level, int32_t pitch)
{
    if (slot < 0 || slot >= MSND_CHANNELS) return 0;
    svclog_Add("audio_PlayInSlot %d %s %d %d %d %d", slot, clip ? clip->name : "", pan, volume, level, pitch);
    s_serial++;
    s_playing[slot] = (int32_t)s_serial;
    // Serial 5 in slot 3 gives 5 * 64 + 3 = 323; msnd_IsPlaying takes it apart again as 323 & 63 =
    // 3 and 323 >> 6 = 5. Slots stay below 24, so they fit the six bits.
    return (s_serial << 6) | (uint32_t)slot;
}

uint32_t msnd_IsPlaying(uint32_t handle)
{
    uint32_t slot = handle & 63;
    if (handle == 0 || slot >= MSND_CHANNELS) return 0;
    return s_playing[slot] == (int32_t)(handle >> 6) ? handle : 0;
}

void msnd_StopChannel(uint32_t handle)
{
    if (msnd_IsPlaying(handle)) {
        svclog_Add("audio_StopChannel %u", (unsigned)(handle & 63));
        s_playing[handle & 63] = 0;
    }
}

// Unlike msnd_StopChannel this logs nothing, so the log shows only stops that were asked for.
void msnd_EndChannel(uint32_t handle)
{
    if (msnd_IsPlaying(handle)) s_playing[handle & 63] = 0;
}

void msnd_ResetChannels()
{
    // s_serial runs on, so handles given out before the reset do not match the next sounds.
    memset(s_playing, 0, sizeof s_playing);
}

void msnd_PlayAtPos(const char* trigger, int32_t x, int32_t y, int32_t z)
{
    svclog_Add("snd_PlayAtPos %s %d %d %d", trigger ? trigger : "", x, y, z);
}

int msnd_PlayMissionDialog(int32_t n)
{
    if (n == 0) return 0;
    char name[32];
    str_Format(name, sizeof name, "dlg%03i", (int)n);
    return dlg_Play(name);
}

int msnd_DialogLineCallback(DlgLineInfo* info)
{
    if (MsndDialogueLevel == 0) return 0;
    info->pan = 0;
    info->pitch = 0x10000;
    // At level 128 a clip volume of 200 gives 200 * 128 / 256 = 100, and a clip volume of 0 gives
    // 128 * 255 / 256 = 127.
    info->volume = info->volume ? info->volume * MsndDialogueLevel / 256 : MsndDialogueLevel * 255 / 256;
    return 1;
}

void msnd_DialogTextCallback(const char* text)
{
    if (text && text[0]) console_AddMessage(text, -1, 930);
}
