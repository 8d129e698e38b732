// The audio services that mission events and dialogs call: the dialog voice
// channel, the dialog audio bank, the directive sound and the dialog line and
// text callbacks. Least form until the audio subsystem offers them: the bank
// is a list of clips that the loader of the bank (or a test) fills, a started
// voice "plays" until msnd_EndChannel or msnd_StopChannel ends it, and every
// call is written to the stand-in call log. The audio work replaces these
// bodies with calls to its own services.
#pragma once
#include <cstdint>

struct DlgLineInfo;

// A voice clip of the bank: the sound object's rate word and length word,
// and the bank's volume byte.
struct DlgClip
{
    char name[32];
    int32_t volume; // 0..255
    uint32_t rateWord;
    uint32_t lengthWord;
    int32_t loaded; // its data is loaded
};
enum
{
    MSND_BANK_CLIPS = 64,
    MSND_CHANNELS = 24
};

// Loads the dialog audio bank (sndtrig_Load); the stand-in keeps the name and
// the clips added with msnd_AddClip. 0.
int msnd_LoadBank(const char* path);
void msnd_FreeBank();
const char* msnd_BankName();
// Adds a clip to the stand-in bank; -1 when full.
int msnd_AddClip(const char* name, int32_t volume, uint32_t rateWord, uint32_t lengthWord);
// The clip of that name (case-insensitive), its data loaded; NULL when absent.
DlgClip* msnd_LoadClip(const char* name);
// The clip's volume byte, -1 when absent.
int32_t msnd_ClipVolume(const char* name);
// The clip of that name without loading it; NULL when absent.
DlgClip* msnd_FindClip(const char* name);
// Frees a loaded clip's data.
void msnd_FreeClipData(DlgClip* clip);

// Starts the clip in a fixed mixer slot; its channel handle (never 0).
uint32_t msnd_PlayInSlot(
    int32_t slot, DlgClip* clip, int32_t pan, int32_t volume, int32_t level, int32_t pitch);
// The handle while its channel plays, else 0.
uint32_t msnd_IsPlaying(uint32_t handle);
void msnd_StopChannel(uint32_t handle);
// The stand-in's end of a sound: the channel stops playing by itself.
void msnd_EndChannel(uint32_t handle);
void msnd_ResetChannels();

// The directive sound at a world position (16.16).
void msnd_PlayAtPos(const char* trigger, int32_t x, int32_t y, int32_t z);
// Starts the mission dialog "dlg%03i" (n); n = 0 does nothing. 1 started.
int msnd_PlayMissionDialog(int32_t n);

// The running game's dialogue volume setting (0..255).
extern int32_t MsndDialogueLevel;
// The audio subsystem's dialog callbacks: the line callback answers 0 while
// the dialogue level is 0, else centres the pan, sets pitch 1.0 and the
// volume to clip volume x level / 256 (level x 255 / 256 for clip volume 0);
// the text callback adds a non-empty subtitle as a game message.
int msnd_DialogLineCallback(DlgLineInfo* info);
void msnd_DialogTextCallback(const char* text);
