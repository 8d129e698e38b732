// Mission dialogs: the dialog file ("DLG0") of a mission with its audio bank,
// and the dialog manager that plays up to 16 dialogs at once through the
// dialog voice slot of the mixer, line after line, with subtitles.
#pragma once
#include <cstddef>
#include <cstdint>

#include "audio/sndtrig.h"

struct ByteBuffer;

enum
{
    DLG_HEADER_BYTES = 28,
    DLG_IDDEF_BYTES = 32,
    DLG_DIALOG_HEAD_BYTES = 52,
    DLG_LINE_BYTES = 68,
    DLG_NAME = 24,
    DLG_ACTIVE_SLOTS = 16,
    DLG_PLAYED = 256,
    DLG_PLAYING = 256,
    DLG_VOICE_SLOT = 3, // the mixer slot of the dialog voice
    DLG_MISSING_CLIP_TICKS = 12,
};
#define DLG_MAGIC 0x30474C44u // "DLG0"
enum : uint32_t
{
    DLG_WAIT_PAUSE = 0x80000000u
}; // the wait counts a pause after a line

struct DlgLine
{
    uint32_t reserved;
    char clip[DLG_NAME + 1]; // voice clip name in the bank
    char label[DLG_NAME + 1]; // "..._<n>": n selects a text of the mission's string table
    uint8_t lineByte;
    uint8_t pause; // tenths of a second after the line
    uint16_t reserved2;
    int32_t words[3];
};

struct DlgDialog
{
    uint32_t reserved;
    char name[DLG_NAME + 1];
    int32_t lineCount;
    uint8_t reserved2[20];
    DlgLine* lines;
};

struct DlgSlot
{
    DlgDialog* dialog;
    int32_t nextLine;
    uint32_t wait; // updates left; DLG_WAIT_PAUSE marks a pause after a line
    int32_t counting;
};

// What the line callback gets and may change before the clip plays.
struct DlgLineInfo
{
    const char* subtitle; // NULL: none
    SoundObject* sound; // NULL: the clip is missing
    uint8_t lineByte;
    int32_t words[3];
    int32_t pan;
    int32_t volume;
    int32_t pitch; // 16.16
    SoundHandle channel;
};
// 0: play and show nothing.
typedef int (*DlgLineCallback)(DlgLineInfo* info);
typedef void (*DlgTextCallback)(const char* text);

struct DlgPlaying
{
    SoundHandle channel;
    char clip[DLG_NAME + 1];
};

struct DlgMgr_t
{
    uint8_t* idDefs;
    int32_t idDefCount;
    DlgDialog* dialogs;
    int32_t dialogCount;
    SoundTriggerSet bank; // the voice clips
    DlgSlot slots[DLG_ACTIVE_SLOTS];
    int32_t activeCount;
    char played[DLG_PLAYED][DLG_NAME + 1];
    int32_t playedCount;
    DlgPlaying playing[DLG_PLAYING];
    int32_t playingCount;
    int32_t rate; // ticks a second
    DlgLineCallback lineCallback;
    DlgTextCallback textCallback;
    DlgLineInfo info;
    SoundHandle voiceChannel; // the current voice
};
extern DlgMgr_t DlgMgr;

// Reads a dialog file from memory into the manager (the bank is not
// loaded). 1 loaded, 0 refused (wrong magic, a count, offset or line run
// that leaves the file, no memory); dlg_LastError tells why.
int dlg_LoadBytes(const uint8_t* data, size_t size);
// Loads the file through the archive layer, then its audio bank (the path
// cut at its first ".", plus ".lwf" when that exists, else ".pwf").
int dlg_Load(const char* path);
const char* dlg_LastError();
void dlg_Clear();
void dlg_ResetActive();
int dlg_Play(const char* name);
int dlg_Stop(const char* name);
void dlg_Tick(int32_t frameDrawn);
int dlg_IsActive(int32_t n);
int dlg_WasPlayed(int32_t n);
void dlg_PlayLineByName(int32_t character, const char* dialogName, int32_t lineIndex);
void dlg_StopVoice();
void dlg_SetRate(int32_t rate);
void dlg_SetLineCallback(DlgLineCallback callback);
void dlg_SetTextCallback(DlgTextCallback callback);
void dlg_ReleaseFinishedAudio();
// Starts line lineIndex of a dialog; *duration gets its length in updates.
void dlg_StartLine(DlgDialog* dialog, int32_t lineIndex, uint32_t* duration);

// ---- writing (content tools and tests) ----
struct DlgSourceLine
{
    const char* clip;
    const char* label;
    uint8_t lineByte;
    uint8_t pause;
    int32_t words[3];
};
struct DlgSourceDialog
{
    const char* name;
    const DlgSourceLine* lines;
    int32_t lineCount;
};
// Header, idDefCount zeroed id definitions, then the dialogs back to back.
int dlg_WriteFile(ByteBuffer* out, const DlgSourceDialog* dialogs, int32_t dialogCount, int32_t idDefCount);

