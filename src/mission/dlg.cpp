// The dialog manager: dialog files, the active dialogs and their lines.
#include "mission/dlg.h"

#include <cstdlib>
#include <cstring>

#include "audio/audio.h"
#include "audio/sndtrig.h"
#include "core/bytebuf.h"
#include "core/bytes.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/text.h"
#include "core/textlookup.h"
#include "mp/deaths.h"
#include "mp/server.h"
#include "soldiers/msglog.h"

DlgMgr_t DlgMgr;
// Kept outside DlgMgr, so dlg_Clear does not wipe the reason of a refusal.
static char s_error[96];

enum : int32_t
{
    DLG_MISSING_CLIP_COLOUR = -56798,
    DLG_MESSAGE_TIME = 930
};

const char* dlg_LastError()
{
    return s_error;
}

static void FreeDialogs()
{
    for (int32_t i = 0; i < DlgMgr.dialogCount; i++)
        mem_Free(DlgMgr.dialogs[i].lines);
    mem_Free(DlgMgr.dialogs);
    mem_Free(DlgMgr.idDefs);
    DlgMgr.dialogs = nullptr;
    DlgMgr.idDefs = nullptr;
    DlgMgr.dialogCount = 0;
    DlgMgr.idDefCount = 0;
}

// Frees before the memset wipes the pointers. The rate and both callbacks go too, so they have to
// be set after a load, not before it.
void dlg_Clear()
{
    FreeDialogs();
    sndtrig_FreeSet(&DlgMgr.bank);
    memset(&DlgMgr, 0, sizeof DlgMgr);
}

static int Refuse(const char* why)
{
    dlg_Clear();
    str_Copy(s_error, sizeof s_error, why);
    return 0;
}

// Each dialog head is followed directly by its lines. The tables are copied, so the caller may
// free data afterwards.
int dlg_LoadBytes(const uint8_t* data, size_t size)
{
    dlg_Clear();
    s_error[0] = 0;
    ByteReader r = br_Make(data, size);
    uint32_t magic = br_U32(&r);
    br_Skip(&r, 8);
    uint32_t idDefCount = br_U32(&r), idDefOffset = br_U32(&r);
    uint32_t dialogCount = br_U32(&r), dialogOffset = br_U32(&r);
    if (r.bad) return Refuse("dialog file: header cut short");
    if (magic != DLG_MAGIC) return Refuse("dialog file: not a DLG0 file");
    // Dividing the room left keeps a huge count from wrapping: size 100 and offset 28 leave 72
    // bytes, so 2 definitions of 32 bytes pass and 3 are refused.
    if (idDefOffset > size || idDefCount > (size - idDefOffset) / DLG_IDDEF_BYTES)
        return Refuse("dialog file: id definitions run past the end");
    // A lower bound only, as the lines are not counted; each dialog checks its own below.
    if (dialogOffset > size || dialogCount > (size - dialogOffset) / DLG_DIALOG_HEAD_BYTES)
        return Refuse("dialog file: dialogs run past the end");

    DlgMgr.idDefs
        = (uint8_t*)mem_AllocTagged((int32_t)(idDefCount * DLG_IDDEF_BYTES), 16, 0, "DlgMgr IDDEFS");
    if (!DlgMgr.idDefs) return Refuse("dialog file: no memory");
    memcpy(DlgMgr.idDefs, data + idDefOffset, idDefCount * DLG_IDDEF_BYTES);
    DlgMgr.idDefCount = (int32_t)idDefCount;

    DlgMgr.dialogs
        = (DlgDialog*)mem_AllocTagged((int32_t)(dialogCount * sizeof(DlgDialog)), 16, 0, "_DLGPTR");
    if (!DlgMgr.dialogs) return Refuse("dialog file: no memory");
    // Keeps each lines pointer null until its own allocation, since a refusal frees a half-read
    // list.
    memset(DlgMgr.dialogs, 0, dialogCount * sizeof(DlgDialog));

    r = br_Make(data + dialogOffset, size - dialogOffset);
    for (uint32_t d = 0; d < dialogCount; d++) {
        DlgDialog& dlg = DlgMgr.dialogs[d];
        dlg.reserved = br_U32(&r);
        br_Text(&r, dlg.name, sizeof dlg.name, DLG_NAME);
        uint32_t lines = br_U32(&r);
        br_Bytes(&r, dlg.reserved2, sizeof dlg.reserved2);
        if (r.bad) return Refuse("dialog file: dialog header cut short");
        if (lines > br_Left(&r) / DLG_LINE_BYTES) return Refuse("dialog file: lines run past the end");
        DlgMgr.dialogCount = (int32_t)d + 1; // so that a refusal frees this one too
        dlg.lines = (DlgLine*)mem_AllocTagged((int32_t)(lines * sizeof(DlgLine)), 16, 0, "MEMORY DIALOG");
        if (!dlg.lines) return Refuse("dialog file: no memory");
        dlg.lineCount = (int32_t)lines;
        for (uint32_t i = 0; i < lines; i++) {
            DlgLine& l = dlg.lines[i];
            l.reserved = br_U32(&r);
            br_Text(&r, l.clip, sizeof l.clip, DLG_NAME);
            br_Text(&r, l.label, sizeof l.label, DLG_NAME);
            l.lineByte = br_U8(&r);
            l.pause = br_U8(&r);
            l.reserved2 = br_U16(&r);
            for (int32_t& w : l.words)
                w = br_I32(&r);
        }
    }
    DlgMgr.playingCount = 0;
    DlgMgr.playedCount = 0;
    return 1;
}

// The bank beside the dialog file: its name cut at the first "." of the file
// name (a dot in a folder name is not an extension), then ".lwf" when that
// file exists, else ".pwf".
static void BankName(const char* path, char* out, size_t cap)
{
    str_Copy(out, cap, path);
    char* base = out;
    for (char* p = out; *p; p++)
        if (*p == '/' || *p == '\\') base = p + 1;
    char* dot = strchr(base, '.');
    if (dot) *dot = 0;
    size_t n = strlen(out);
    str_Append(out, cap, ".lwf");
    if (!file_Exists(out)) {
        out[n] = 0;
        str_Append(out, cap, ".pwf");
    }
}

int dlg_Load(const char* path)
{
    dlg_Clear();
    if (!path) return Refuse("dialog file: no name");
    int32_t size = 0;
    void* block = file_LoadFileSizedEx(path, &size);
    if (!block) return Refuse("dialog file: cannot be read");
    int ok = dlg_LoadBytes((const uint8_t*)block, (size_t)size);
    mem_Free(block);
    if (!ok) return 0;
    char bank[260];
    BankName(path, bank, sizeof bank);
    // This has to follow dlg_LoadBytes, which clears the manager and would free a bank loaded
    // earlier.
    sndtrig_Load(bank, &DlgMgr.bank);
    return 1;
}

// The playing list is left alone, so dlg_ReleaseFinishedAudio can still release the clips that are
// sounding.
void dlg_ResetActive()
{
    memset(DlgMgr.slots, 0, sizeof DlgMgr.slots);
    DlgMgr.activeCount = 0;
    DlgMgr.playedCount = 0;
}

static DlgDialog* FindDialog(const char* name)
{
    for (int32_t i = 0; i < DlgMgr.dialogCount; i++)
        if (strcmp(DlgMgr.dialogs[i].name, name) == 0) return &DlgMgr.dialogs[i];
    return nullptr;
}

// Only queues the dialog; dlg_Tick starts its lines. One that is already active gets a second
// slot.
int dlg_Play(const char* name)
{
    DlgDialog* d = name ? FindDialog(name) : nullptr;
    if (!d) return 0;
    // Past 256 names the last entry is overwritten. The name is recorded before the slot check, so
    // a dialog turned away for lack of a slot is in the list too.
    int32_t at = DlgMgr.playedCount < DLG_PLAYED ? DlgMgr.playedCount++ : DLG_PLAYED - 1;
    str_Copy(DlgMgr.played[at], sizeof DlgMgr.played[at], d->name);
    if (DlgMgr.activeCount >= DLG_ACTIVE_SLOTS) return 0;
    DlgMgr.slots[DlgMgr.activeCount++] = DlgSlot { d, 0, 0, 0 };
    return 1;
}

// Moves the later slots down to keep the active ones packed and in order; a loop that removes slot
// i has to look at i again.
static void RemoveSlot(int32_t i)
{
    for (int32_t j = i; j + 1 < DlgMgr.activeCount; j++)
        DlgMgr.slots[j] = DlgMgr.slots[j + 1];
    DlgMgr.activeCount--;
    DlgMgr.slots[DlgMgr.activeCount] = DlgSlot {};
}

// Takes out the first match only. A clip already sounding runs on.
int dlg_Stop(const char* name)
{
    if (!name) return 0;
    for (int32_t i = 0; i < DlgMgr.activeCount; i++)
        if (strcmp(DlgMgr.slots[i].dialog->name, name) == 0) {
            RemoveSlot(i);
            return 1;
        }
    return 0;
}

// Updates a clip lasts: its rate word f and length word n give
// b = ((f >> 14) x 44100) >> 14 and ((b + n x rate) / b) x 2, all unsigned.
static uint32_t ClipDuration(const SoundObject* clip)
{
    // With baseStep 1 << 28, length 88200 and rate 30, b is 44100 and the result is (44100 +
    // 2646000) / 44100 x 2 = 122. Adding b makes the quotient one larger than length x rate / b
    // alone.
    uint32_t b = ((clip->baseStep >> 14) * 44100u) >> 14;
    // A baseStep below 16384 shifts to 0 and would lead to a division by zero.
    if (b == 0) return DLG_MISSING_CLIP_TICKS;
    return ((b + clip->length * (uint32_t)DlgMgr.rate) / b) * 2u;
}

// The subtitle of a line: the clip's key in "Mission Dialog", else the
// string-table entry numbered after the label's last "_".
static const char* Subtitle(const DlgLine& line)
{
    const TextResource* table = MissionTextTable;
    if (!table) return nullptr;
    const TextEntry* e = text_Find(table, "Mission Dialog", line.clip);
    if (e) return text_EntryText(table, e);
    const char* us = strrchr(line.label, '_');
    // strtol gives 0 when it finds no digits, so without this test "x_y" would pick entry 0.
    // "x_12" picks entry 12.
    if (!us || us[1] < '0' || us[1] > '9') return nullptr;
    e = text_GetEntry(table, (int32_t)strtol(us + 1, nullptr, 10));
    return e ? text_EntryText(table, e) : nullptr;
}

// Finds the clip, fills DlgMgr.info, lets the callback adjust or refuse the line, then plays it
// and hands on the subtitle. The caller has checked lineIndex. The duration is set before the
// callback is asked, so a refused line still takes its time in dlg_Tick.
static void StartLine(DlgDialog* dialog, int32_t lineIndex, int32_t character, uint32_t* duration)
{
    const DlgLine& line = dialog->lines[lineIndex];
    SoundObject* clip = nullptr;
    int32_t volume = -1;
    char name[48];
    // The character number goes in front of the clip name: 3 and "hello" give "3hello". The plain
    // name is the fallback, and name keeps the one used, for the playing list.
    if (character >= 0) {
        str_Format(name, sizeof name, "%d%s", (int)character, line.clip);
        clip = sndtrig_LoadSoundByName(name, &DlgMgr.bank);
        if (clip) volume = sndtrig_GetSoundVolume(name, &DlgMgr.bank);
    }
    if (!clip) {
        str_Copy(name, sizeof name, line.clip);
        clip = sndtrig_LoadSoundByName(name, &DlgMgr.bank);
        volume = sndtrig_GetSoundVolume(name, &DlgMgr.bank);
    }
    DlgLineInfo& info = DlgMgr.info;
    info = DlgLineInfo {};
    info.sound = clip;
    info.lineByte = line.lineByte;
    memcpy(info.words, line.words, sizeof info.words);
    info.volume = volume < 0 ? 0 : volume;
    info.pitch = 0x10000;
    if (clip) {
        *duration = ClipDuration(clip);
    } else {
        *duration = DLG_MISSING_CLIP_TICKS;
        char msg[80];
        str_Format(msg, sizeof msg, "EX Cannot load audio: %s", line.clip);
        console_AddMessage(msg, DLG_MISSING_CLIP_COLOUR, DLG_MESSAGE_TIME);
    }
    const char* subtitle = Subtitle(line);
    info.subtitle = subtitle && subtitle[0] ? subtitle : nullptr;
    // Without a callback nothing plays or shows. Pan, volume, pitch and subtitle are read from
    // info after this call, so the callback's changes to them take effect.
    if (!DlgMgr.lineCallback || !DlgMgr.lineCallback(&info)) return;
    if (clip) {
        info.channel = audio_PlayInSlot(DLG_VOICE_SLOT, clip, info.pan, info.volume, 0, (uint32_t)info.pitch);
        if (DlgMgr.playingCount < DLG_PLAYING) {
            DlgPlaying& p = DlgMgr.playing[DlgMgr.playingCount++];
            p.channel = info.channel;
            str_Copy(p.clip, sizeof p.clip, name);
        }
        // One current voice serves all dialogs: dlg_Tick waits for it and dlg_StopVoice stops it.
        DlgMgr.voiceChannel = info.channel;
    }
    if (info.subtitle && DlgMgr.textCallback) DlgMgr.textCallback(info.subtitle);
}

void dlg_StartLine(DlgDialog* dialog, int32_t lineIndex, uint32_t* duration)
{
    uint32_t ignored;
    if (!duration) duration = &ignored;
    *duration = 0;
    if (!dialog || lineIndex < 0 || lineIndex >= dialog->lineCount) return;
    StartLine(dialog, lineIndex, -1, duration);
}

// Plays a line outside the slots, so no wait follows and the played list is unchanged. A negative
// character becomes 0, so the numbered clip name is tried first here.
void dlg_PlayLineByName(int32_t character, const char* dialogName, int32_t lineIndex)
{
    DlgDialog* d = dialogName ? FindDialog(dialogName) : nullptr;
    if (!d || lineIndex < 0 || lineIndex >= d->lineCount) return;
    uint32_t duration;
    StartLine(d, lineIndex, character < 0 ? 0 : character, &duration);
}

// A slot goes through its line's duration, the end of the voice, the pause and the next line,
// until no line is left and it is removed. Without a line callback the whole tick is skipped,
// waits and audio release included.
void dlg_Tick(int32_t frameDrawn)
{
    if (!DlgMgr.lineCallback) return;
    for (int32_t i = 0; i < DlgMgr.activeCount;) {
        DlgSlot& s = DlgMgr.slots[i];
        // The low 31 bits are the ticks left. A line's count starts at a tick with frameDrawn set,
        // which itself takes nothing off; a pause begins with counting already on and runs down at
        // once.
        if (s.wait & ~DLG_WAIT_PAUSE) {
            if (s.counting)
                s.wait--;
            else if (frameDrawn)
                s.counting = 1;
            i++;
            continue;
        }
        bool pausing = (s.wait & DLG_WAIT_PAUSE) != 0;
        // The voice is shared, so a dialog whose own wait is over also holds while another
        // dialog's clip sounds.
        if (DlgMgr.playingCount > 0 && !pausing && audio_IsPlaying(DlgMgr.voiceChannel)) {
            i++;
            continue;
        }
        bool linesLeft = s.nextLine < s.dialog->lineCount;
        if (s.counting && !pausing && linesLeft) {
            // nextLine has already moved on, so the pause belongs to the line before it. A pause
            // of 15 at rate 60 gives 15 x 60 / 10 = 90 ticks; a pause of 0 falls through and
            // starts the next line in this tick.
            uint32_t pause = (uint32_t)s.dialog->lines[s.nextLine - 1 >= 0 ? s.nextLine - 1 : 0].pause
                * (uint32_t)DlgMgr.rate / 10u;
            s.wait = (pause & ~DLG_WAIT_PAUSE) | DLG_WAIT_PAUSE;
            if (pause != 0) {
                i++;
                continue;
            }
        }
        if (linesLeft) {
            uint32_t duration = 0;
            StartLine(s.dialog, s.nextLine, -1, &duration);
            if (netgame_IsHosting()) server_SendDialog(s.dialog->name, s.nextLine);
            s.nextLine++;
            // The top bit is cleared so that a long duration cannot pass for a pause.
            s.wait = duration & ~DLG_WAIT_PAUSE;
            s.counting = 0;
            i++;
            continue;
        }
        if ((s.wait & ~DLG_WAIT_PAUSE) == 0) {
            RemoveSlot(i);
            continue;
        }
        i++;
    }
    dlg_ReleaseFinishedAudio();
}

// Pads to three digits: 7 gives "dlg007" and 1234 gives "dlg1234". The callers compare with
// strcmp, so case matters.
static void DialogName(int32_t n, char* out, size_t cap)
{
    str_Format(out, cap, "dlg%.3d", (int)n);
}

int dlg_IsActive(int32_t n)
{
    char name[32];
    DialogName(n, name, sizeof name);
    for (int32_t i = 0; i < DlgMgr.activeCount; i++)
        if (strcmp(DlgMgr.slots[i].dialog->name, name) == 0) return 1;
    return 0;
}

// A dialog still in a slot gives 0, so a started one counts only after it has left its slot.
int dlg_WasPlayed(int32_t n)
{
    char name[32];
    DialogName(n, name, sizeof name);
    if (dlg_IsActive(n)) return 0;
    for (int32_t i = 0; i < DlgMgr.playedCount; i++)
        if (strcmp(DlgMgr.played[i], name) == 0) return 1;
    return 0;
}

// The clip's entry stays in the playing list until dlg_ReleaseFinishedAudio finds the channel
// silent.
void dlg_StopVoice()
{
    audio_StopChannel(DlgMgr.voiceChannel);
}

void dlg_SetRate(int32_t rate)
{
    DlgMgr.rate = rate;
}

void dlg_SetLineCallback(DlgLineCallback callback)
{
    DlgMgr.lineCallback = callback;
}

void dlg_SetTextCallback(DlgTextCallback callback)
{
    DlgMgr.textCallback = callback;
}

void dlg_ReleaseFinishedAudio()
{
    for (int32_t i = 0; i < DlgMgr.playingCount;) {
        DlgPlaying& p = DlgMgr.playing[i];
        if (audio_IsPlaying(p.channel)) {
            i++;
            continue;
        }
        bool shared = false;
        // Two channels may play the same clip, so it is unloaded only with the last entry that
        // names it.
        for (int32_t j = 0; j < DlgMgr.playingCount; j++)
            if (j != i && str_ICmp(DlgMgr.playing[j].clip, p.clip) == 0) shared = true;
        if (!shared) sndtrig_UnloadEntry(sndtrig_FindSound(p.clip, &DlgMgr.bank));
        // The last entry fills the hole, so i is looked at again and the order is not kept.
        p = DlgMgr.playing[--DlgMgr.playingCount];
    }
}

// ---- writing ----

static void PutName(ByteBuffer* out, const char* text)
{
    char field[DLG_NAME] = {};
    str_Copy(field, sizeof field, text);
    bytebuf_Write(out, field, DLG_NAME);
}

// Returns -1 for bad arguments. A bad dialog is found only at its turn, when out already holds the
// header and the dialogs before it.
int dlg_WriteFile(ByteBuffer* out, const DlgSourceDialog* dialogs, int32_t dialogCount, int32_t idDefCount)
{
    if (!out || dialogCount < 0 || idDefCount < 0 || (dialogCount && !dialogs)) return -1;
    static const uint8_t kZero[DLG_IDDEF_BYTES] = {};
    bytebuf_WriteU32(out, DLG_MAGIC);
    bytebuf_Write(out, kZero, 8);
    bytebuf_WriteU32(out, (uint32_t)idDefCount);
    bytebuf_WriteU32(out, DLG_HEADER_BYTES);
    bytebuf_WriteU32(out, (uint32_t)dialogCount);
    // Two id definitions put the dialogs at 28 + 2 x 32 = 92, right after the definitions.
    bytebuf_WriteU32(out, DLG_HEADER_BYTES + (uint32_t)idDefCount * DLG_IDDEF_BYTES);
    for (int32_t i = 0; i < idDefCount; i++)
        bytebuf_Write(out, kZero, DLG_IDDEF_BYTES);
    for (int32_t d = 0; d < dialogCount; d++) {
        const DlgSourceDialog& src = dialogs[d];
        if (src.lineCount < 0 || (src.lineCount && !src.lines)) return -1;
        bytebuf_WriteU32(out, 0);
        PutName(out, src.name);
        bytebuf_WriteU32(out, (uint32_t)src.lineCount);
        bytebuf_Write(out, kZero, 20);
        for (int32_t i = 0; i < src.lineCount; i++) {
            const DlgSourceLine& l = src.lines[i];
            bytebuf_WriteU32(out, 0);
            PutName(out, l.clip);
            PutName(out, l.label);
            bytebuf_WriteU8(out, l.lineByte);
            bytebuf_WriteU8(out, l.pause);
            bytebuf_WriteU16(out, 0);
            for (int32_t w : l.words)
                bytebuf_WriteU32(out, (uint32_t)w);
        }
    }
    return 0;
}

