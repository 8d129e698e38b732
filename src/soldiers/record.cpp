#include "soldiers/record.h"

#include <cstdio>
#include <cstring>

#include "core/bytes.h"
#include "core/errlog.h"
#include "core/gamestate.h"
#include "core/str.h"
#include "frontend/profile.h"
#include "platform/files/files.h"
#include "soldiers/command.h"

RecordSwitches_t RecordSwitches;

static FILE* s_recording;
static int32_t s_recordingNumber = -1;
static FILE* s_playback;
static PlayerCommand s_pending;
static int32_t s_playbackEnded;

// ---- the format ----------------------------------------------------------------

static void PutText(uint8_t* out, size_t n, const char* text)
{
    memset(out, 0, n);
    size_t len = strnlen(text, n - 1);
    memcpy(out, text, len);
}

void rec_WriteHeader(const RecordingHeader* h, uint8_t out[REC_HEADER_BYTES])
{
    PutText(out, REC_NAME, h->playerName);
    le_PutU32(out + 16, h->faceNumber);
    le_PutU32(out + 20, h->gender);
    PutText(out + 24, REC_MISSION, h->missionName);
    le_PutU32(out + 60, h->missionResult);
    le_PutU32(out + 64, (uint32_t)h->wind);
}

void rec_WriteRecord(const PlayerCommand* c, uint8_t out[REC_RECORD_BYTES])
{
    le_PutU32(out, c->id);
    le_PutU32(out + 4, (uint32_t)c->tick);
    le_PutU32(out + 8, (uint32_t)c->arg1);
    le_PutU32(out + 12, (uint32_t)c->arg2);
    le_PutU32(out + 16, (uint32_t)c->arg3);
}

int rec_ParseHeader(const void* data, size_t size, RecordingHeader* h)
{
    ByteReader r = br_Make(data, size);
    RecordingHeader t;
    br_Text(&r, t.playerName, sizeof t.playerName, REC_NAME);
    t.faceNumber = br_U32(&r);
    t.gender = br_U32(&r);
    br_Text(&r, t.missionName, sizeof t.missionName, REC_MISSION);
    t.missionResult = br_U32(&r);
    t.wind = br_I32(&r);
    if (r.bad)
        return -1;
    *h = t;
    return 0;
}

int rec_ParseRecord(const void* data, size_t size, PlayerCommand* c)
{
    ByteReader r = br_Make(data, size);
    PlayerCommand t;
    t.id = br_U32(&r);
    t.tick = br_I32(&r);
    t.arg1 = br_I32(&r);
    t.arg2 = br_I32(&r);
    t.arg3 = br_I32(&r);
    // The id indexes the command table at dispatch.
    if (r.bad || (t.id & CMD_ID_MASK) >= COMMAND_ROWS)
        return -1;
    *c = t;
    return 0;
}

int32_t rec_ParseFile(const void* data, size_t size, RecordingHeader* h, RecRecordFn each, void* user,
                      int32_t* badIndex)
{
    if (badIndex)
        *badIndex = -1;
    if (rec_ParseHeader(data, size, h) != 0)
        return -1;
    const uint8_t* p = (const uint8_t*)data + REC_HEADER_BYTES;
    size_t left = size - REC_HEADER_BYTES;
    int32_t n = 0;
    for (; left > 0; n++) {
        PlayerCommand c;
        // A short last record fails here too, so left never wraps.
        if (rec_ParseRecord(p, left, &c) != 0) {
            if (badIndex)
                *badIndex = n;
            return -1;
        }
        if (each)
            each(n, &c, user);
        p += REC_RECORD_BYTES;
        left -= REC_RECORD_BYTES;
    }
    return n;
}

void rec_FileName(int32_t n, char* out, size_t cap)
{
    str_Format(out, cap, "kvqrc%03d.rcf", (int)n);
}

// ---- recording -----------------------------------------------------------------

int rec_StartRecording()
{
    rec_CloseRecording();
    char name[REC_FILE_NAME];
    FILE* f = nullptr;
    int32_t n = 0;
    // Exclusive creation: an existing recording is never overwritten, and
    // the next free number is taken.
    for (; n < REC_MAX_FILES && !f; n++) {
        rec_FileName(n, name, sizeof name);
        f = plat_FOpen(name, "wbx");
    }
    if (!f)
        return -1;
    RecordingHeader h;
    memset(&h, 0, sizeof h);
    str_Copy(h.playerName, sizeof h.playerName, ProfileSettings.playerName);
    h.faceNumber = (uint32_t)ProfileSettings.faceNumber;
    h.gender = (uint32_t)profile_FaceGender(ProfileSettings.faceNumber);
    str_Copy(h.missionName, sizeof h.missionName, MissionFileName);
    h.missionResult = (uint32_t)ProfileSettings.missionResult;
    h.wind = ProfileSettings.mpWind;
    uint8_t bytes[REC_HEADER_BYTES];
    rec_WriteHeader(&h, bytes);
    fwrite(bytes, 1, sizeof bytes, f);
    s_recording = f;
    s_recordingNumber = n - 1;
    return 0;
}

void rec_RecordCommand(const PlayerCommand* c)
{
    if (!s_recording)
        return;
    uint8_t bytes[REC_RECORD_BYTES];
    rec_WriteRecord(c, bytes);
    // A failed write is not fatal: the recording goes on.
    fwrite(bytes, 1, sizeof bytes, s_recording);
}

void rec_CloseRecording()
{
    if (s_recording)
        fclose(s_recording);
    s_recording = nullptr;
    s_recordingNumber = -1;
}

int32_t rec_RecordingNumber()
{
    return s_recordingNumber;
}

// ---- playback ------------------------------------------------------------------

static void ReadPending()
{
    uint8_t bytes[REC_RECORD_BYTES];
    size_t got = fread(bytes, 1, sizeof bytes, s_playback);
    if (got == 0) {
        s_playbackEnded = 1;
        return;
    }
    if (rec_ParseRecord(bytes, got, &s_pending) != 0) {
        sys_ErrLogF("Playback: record %ld refused (short or command id of %u)",
                    (long)((ftell(s_playback) - REC_HEADER_BYTES) / REC_RECORD_BYTES), (unsigned)(le_U32(bytes) & CMD_ID_MASK));
        s_playbackEnded = 1;
    }
}

int rec_OpenPlayback(const char* name)
{
    if (s_playback) {
        fclose(s_playback);
        s_playback = nullptr;
    }
    FILE* f = name ? plat_FOpen(name, "rb") : nullptr;
    if (!f)
        return 0;
    uint8_t bytes[REC_HEADER_BYTES];
    RecordingHeader h;
    if (fread(bytes, 1, sizeof bytes, f) != sizeof bytes || rec_ParseHeader(bytes, sizeof bytes, &h) != 0) {
        sys_ErrLogF("Playback: %s is shorter than a recording header", name);
        fclose(f);
        return 0;
    }
    str_Copy(ProfileSettings.playerName, sizeof ProfileSettings.playerName, h.playerName);
    ProfileSettings.faceNumber = (int32_t)h.faceNumber;
    ProfileSettings.gender = (int32_t)h.gender;
    str_Copy(MissionFileName, sizeof MissionFileName, h.missionName);
    ProfileSettings.missionResult = (int32_t)h.missionResult;
    ProfileSettings.mpWind = h.wind;
    s_playback = f;
    s_playbackEnded = 0;
    ReadPending();
    return 1;
}

void rec_PlaybackPass(int32_t tick)
{
    while (s_playback && !s_playbackEnded && tick >= s_pending.tick) {
        PlayerCommand c = s_pending;
        cmd_Dispatch((int32_t)(c.id & CMD_ID_MASK), c.arg1, c.arg2, c.arg3, (c.id & CMD_REVERSE) ? 1 : 0);
        ReadPending();
    }
}

void rec_ClosePlayback()
{
    if (s_playback) {
        fclose(s_playback);
        s_playback = nullptr;
        MissionEndCode = 2;
    }
    RecordSwitches.playback = 0;
}

int rec_IsPlaying()
{
    return s_playback != nullptr;
}

int rec_PlaybackEnded()
{
    return s_playbackEnded;
}
