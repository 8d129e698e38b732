// Input recording and playback. A recording is the stream of the commands
// queued for the local player in one mission, in the file "kvqrc%03d.rcf":
// a 68-byte header with the player and mission settings, then one 20-byte
// PlayerCommand per queued command, little-endian, no magic and no count.
// Playback sets the settings from the header and dispatches every record
// when the game tick reaches the record's tick.
#pragma once
#include <cstddef>
#include <cstdint>

#include "soldiers/cmdqueue.h"

struct ByteBuffer;

enum
{
    REC_HEADER_BYTES = 68,
    REC_RECORD_BYTES = 20,
    REC_NAME = 16,
    REC_MISSION = 36,
    REC_MAX_FILES = 1000,
    REC_FILE_NAME = 32,
};

struct RecordingHeader
{
    char playerName[REC_NAME]; // at most 15 characters
    uint32_t faceNumber;
    uint32_t gender; // 0 male, 1 female
    char missionName[REC_MISSION]; // at most 35 characters
    uint32_t missionResult;
    int32_t wind; // "mp_wind"
};

// ---- the format ----------------------------------------------------------------

void rec_WriteHeader(const RecordingHeader* h, uint8_t out[REC_HEADER_BYTES]);
void rec_WriteRecord(const PlayerCommand* c, uint8_t out[REC_RECORD_BYTES]);
// 0, or -1 when fewer than REC_HEADER_BYTES bytes are given. Texts stop at
// their terminator or at their field's end.
int rec_ParseHeader(const void* data, size_t size, RecordingHeader* h);
// 0, or -1 for a short record or a command id of 768 and above.
int rec_ParseRecord(const void* data, size_t size, PlayerCommand* c);
// Reads a whole recording: the header, then each record handed to `each`
// (may be NULL) with its index. The number of records, or -1 for a short
// header or a command id of 768 and above; `*badIndex` (when given) says
// which record was refused. Bytes after the last whole record are a record
// cut short by a killed game (older builds wrote in 4,096-byte pieces) and
// are left out: rec_CutBytes counts them.
typedef void (*RecRecordFn)(int32_t index, const PlayerCommand* c, void* user);
int32_t rec_ParseFile(
    const void* data, size_t size, RecordingHeader* h, RecRecordFn each, void* user, int32_t* badIndex);
size_t rec_CutBytes(size_t size);
// The file name of number n ("kvqrc007.rcf").
void rec_FileName(int32_t n, char* out, size_t cap);

// ---- the text form -------------------------------------------------------------
// A recording as text: what `rcftool info` prints and `rcftool build` reads
// back, so that a recording can be dumped, kept as a source and rebuilt.
//
//   player "Rook" face 3 gender 0
//   mission "c1m1.bms" result 0 wind 0
//        0 tick 12       id 152  forward                      args 0 1 0
//        1 tick 40       id 149  fire                 reverse args 0 0 0
//   2 records
//
// Blank lines and lines starting with ';' are comments. A record line
// carries its index (counting up from 0), the tick, the command id, the
// command's console name ("-" for a row without one, as rec_CommandName
// gives it), "reverse" for a release, and the three arguments. The last
// line counts the records, so that a cut-off text is refused.
enum
{
    REC_TEXT_LINE = 256, // the longest line the reader takes, its end included
    REC_TEXT_MAX_RECORDS = 1000000,
};
// The console name the text shows for a command id ("-" for none, for the
// hidden rows and for ids past the table). Needs cmd_BuildTable.
const char* rec_CommandName(uint32_t id);
// The two header lines, each ended by a newline.
void rec_FormatHeaderText(const RecordingHeader* h, char* out, size_t cap);
// One record line, ended by a newline.
void rec_FormatRecordText(int32_t index, const PlayerCommand* c, char* out, size_t cap);
// Reads the text form into the recording's bytes (appended to `out`). The
// number of records, or -1 with a message naming the faulty line in `error`.
int32_t rec_ParseText(const char* text, size_t size, ByteBuffer* out, char* error, size_t errorCap);

// ---- recording and playback ----------------------------------------------------

// The recording switch, the playback switch and the file to play.
struct RecordSwitches_t
{
    int32_t record;
    int32_t playback;
    char playbackName[260];
};
extern RecordSwitches_t RecordSwitches;

// Mission start, with the recording switch set: creates the first free
// "kvqrc%03d.rcf" (never one that exists) and writes the header from the
// current settings. 0, or -1 when no file could be created (no recording).
// The header and each record are in the file as soon as they are made: a
// recording whose game was killed reads up to its last record.
int rec_StartRecording();
// The recording tap of cmd_Queue: one record per accepted command.
void rec_RecordCommand(const PlayerCommand* c);
void rec_CloseRecording();
// The number of the file being recorded, -1 when none.
int32_t rec_RecordingNumber();

// Opens a playback file, checks every record, reads the header and the first
// record and sets the settings from the header. 0 when the file cannot be
// opened, its header is short or a record is refused: the settings stay as
// they were (the mission is played live), the error log says why and so will
// rec_ShowPlaybackNotice. Else 1; a cut last record is left out.
int rec_OpenPlayback(const char* name);
// Mission start, once the message logs are cleared: puts the reason a
// played file was refused on the screen (nothing when none was).
enum
{
    REC_NOTICE_UPDATES = 930, // on screen for about half a minute
};
void rec_ShowPlaybackNotice();
// The playback step of the input pass.
void rec_PlaybackPass(int32_t tick);
// Mission teardown: closes the playback file and ends the game (mission end
// code 2); always clears the playback switch.
void rec_ClosePlayback();
// 1 while a playback file is open (ended or not).
int rec_IsPlaying();
// 1 once the played file has no more records.
int rec_PlaybackEnded();
