// The byte layouts of the join, configuration, world-transfer and report
// messages, with a writer and a bounded reader for each. Writers skip a field
// that would not fit the buffer and still count it, so the length they return
// is the message's whole length (the queue refuses what is over 640 bytes).
// Readers take bytes from a peer: every count and length is checked against
// the payload before it is used; they return 0, or -1 for a short or
// malformed payload (the record is then not to be used).
#pragma once
#include <cstddef>
#include <cstdint>

// A bounded message builder.
struct MsgBuild
{
    uint8_t* buf;
    int32_t cap;
    int32_t len;
};
MsgBuild mb_Make(uint8_t* buf, int32_t cap);
void mb_U8(MsgBuild* b, uint32_t v);
void mb_U16(MsgBuild* b, uint32_t v);
void mb_U32(MsgBuild* b, uint32_t v);
void mb_Bytes(MsgBuild* b, const void* data, int32_t n);
// The text up to `limit` - 1 characters and its NUL.
void mb_Text(MsgBuild* b, const char* text, int32_t limit);

enum {
    JOIN_PROTOCOL = 55,
    JOIN_BUILD = 3,
    JOIN_SETTINGS_SIZE = 176,
    JOIN_ACCOUNT = 32,
    LINK_PROBE_SIZE = 512,
    LINK_PROBE_ANSWER = 256,
    LINK_PROBE_FILLER = 500,
    MISSION_HEADER_BYTES = 616,
    COMMAND_WORD_BYTES = 10,
    SERVER_NAME_TEXT = 32,
    MISSION_NAME_TEXT = 64,
    GAME_SETTINGS_BYTES = 48,
    WEAPON_RULES = 60,
    ENTER_VERSION = 0x01020004,
};

// CS_JOIN.
struct JoinRequest
{
    uint32_t clientKind, version, versionCheck, pingExempt, protocol, build, joinKey;
    uint32_t reserved[3];
    uint32_t settingsSize, profileValue;
    char account[JOIN_ACCOUNT];
};
int32_t wire_WriteJoin(const JoinRequest* j, uint8_t* buf, int32_t cap);
int32_t wire_ReadJoin(const uint8_t* p, int32_t n, JoinRequest* j);

// SC_LINK_PROBE: three words then filler up to 512 bytes.
struct LinkProbe
{
    uint32_t tick, epoch, answerSize;
};
int32_t wire_WriteLinkProbe(const LinkProbe* p, uint8_t* buf, int32_t cap);
int32_t wire_ReadLinkProbe(const uint8_t* p, int32_t n, LinkProbe* out);

// CS_LINK_PROBE_ANSWER: four words then size - 12 filler bytes (size 0..512).
struct LinkProbeAnswer
{
    uint32_t tick, epoch, pollCount, size;
};
int32_t wire_WriteLinkProbeAnswer(const LinkProbeAnswer* a, uint8_t* buf, int32_t cap);
int32_t wire_ReadLinkProbeAnswer(const uint8_t* p, int32_t n, LinkProbeAnswer* out);

// SC_JOIN_ANSWER: the code; above 0 also the slot values.
struct JoinAnswer
{
    int32_t code;
    uint32_t slotValues[4];
    uint8_t serverOptions, slotNumber, slotCount;
};
int32_t wire_WriteJoinAnswer(const JoinAnswer* a, uint8_t* buf, int32_t cap);
int32_t wire_ReadJoinAnswer(const uint8_t* p, int32_t n, JoinAnswer* out);

// SC_GAME_SETTINGS: 48 bytes.
struct GameSettingsMsg
{
    uint32_t values[10]; // values[3] the game type, values[7] the start delay in minutes
    uint8_t options[7];
    uint8_t serverOptions;
};
int32_t wire_WriteGameSettings(const GameSettingsMsg* g, uint8_t* buf, int32_t cap);
int32_t wire_ReadGameSettings(const uint8_t* p, int32_t n, GameSettingsMsg* out);

// SC_SERVER_NAMES: two texts.
struct ServerNames
{
    char server[SERVER_NAME_TEXT];
    char mission[MISSION_NAME_TEXT];
};
int32_t wire_WriteServerNames(const ServerNames* s, uint8_t* buf, int32_t cap);
int32_t wire_ReadServerNames(const uint8_t* p, int32_t n, ServerNames* out);

// SC_SLOT_FLAGS: the 60 availability flags of the load-out list after the
// pairs are applied to all-ones; pairs with an entry of 60 or more, or a
// value other than 0 or 2, are skipped.
int32_t wire_ReadSlotFlags(const uint8_t* p, int32_t n, uint8_t flags[WEAPON_RULES]);

// CS_ENTER_REPORT.
struct EnterReport
{
    char mission[MISSION_NAME_TEXT];
    uint32_t heightCrc, colourCrc, version;
};
int32_t wire_WriteEnterReport(const EnterReport* e, uint8_t* buf, int32_t cap);
int32_t wire_ReadEnterReport(const uint8_t* p, int32_t n, EnterReport* out);

// ---- world transfer records ------------------------------------------------------
// Positions are 16.16 values; yaw and pitch the upper 16 bits of an angle.
struct WireStatic
{
    int16_t itemId; // 0: an empty place (2 bytes on the wire)
    int32_t x, y, z;
    int16_t yaw, pitch;
    uint32_t partBits;
    uint8_t team, flags, byte230, variantA, variantB;
};
struct WireMoving
{
    uint16_t index; // within MITEMS
    uint16_t itemId;
    char name[16]; // sent only for items with AI data
    uint32_t flags;
    int32_t x, y, z;
    uint32_t partBits;
    int16_t yaw, pitch;
    uint8_t team;
    uint16_t riderLink, secondLink;
    uint8_t partMask, byte230;
    uint32_t aiA, aiB;
    uint8_t variantA, variantB;
};
struct WirePerson
{
    uint16_t index; // within OITEMS
    uint8_t kind; // 0: the place is empty; nothing else follows
    uint16_t itemId;
    uint32_t playerId;
    char name[16];
    uint16_t flags;
    int32_t x, y, z;
    uint32_t yaw;
    uint8_t team, byte364, characterClass, aiByte128;
    uint8_t appearance[6];
    uint8_t ownerSlot, variantA, variantB;
    uint16_t mountedLink;
};
struct WireMarker
{
    int16_t itemId;
    int32_t x, y, z;
    int32_t yaw;
    uint8_t team;
    uint32_t radius;
    uint8_t byte230;
    uint32_t missionId;
};
enum {
    STATIC_BATCH_MAX = 8,
    MARKER_BATCH_MAX = 5, // records the server fills
    MARKER_BATCH_ROOM = 10, // records the message has room for
    MARKER_RECORD = 28,
    MARKER_BATCH_BYTES = 4 + MARKER_BATCH_ROOM * MARKER_RECORD, // 284
};

// SC_STATIC_BATCH: first index, count, then the records.
int32_t wire_WriteStaticBatch(int32_t first, const WireStatic* records, int32_t count, uint8_t* buf, int32_t cap);
// Reads up to STATIC_BATCH_MAX records; -1 when the count is negative or
// above 8, or a record runs past the end.
int32_t wire_ReadStaticBatch(const uint8_t* p, int32_t n, int32_t* first, WireStatic* records, int32_t* count);
int32_t wire_WriteCreateItem(const WireMoving* m, int32_t hasAi, uint8_t* buf, int32_t cap);
// The name is read whatever it holds; hasAi tells the caller nothing here.
int32_t wire_ReadCreateItem(const uint8_t* p, int32_t n, WireMoving* out);
int32_t wire_WriteCreatePerson(const WirePerson* m, uint8_t* buf, int32_t cap);
int32_t wire_ReadCreatePerson(const uint8_t* p, int32_t n, WirePerson* out);
// Always 284 bytes: the records past the count are zero.
int32_t wire_WriteMarkerBatch(int32_t first, const WireMarker* records, int32_t count, uint8_t* buf, int32_t cap);
// Up to 10 records are read.
int32_t wire_ReadMarkerBatch(const uint8_t* p, int32_t n, int32_t* first, WireMarker* records, int32_t* count);

// ---- the client's check reports ---------------------------------------------------
enum { ENVIRONMENT_VALUES = 19, LIST_CHECK_MAX = 50 };
// CS_ENVIRONMENT_REPORT: 21 u32.
struct EnvironmentReport
{
    uint32_t count, hidden;
    uint32_t values[ENVIRONMENT_VALUES];
};
int32_t wire_WriteEnvironmentReport(const EnvironmentReport* e, uint8_t* buf, int32_t cap);
int32_t wire_ReadEnvironmentReport(const uint8_t* p, int32_t n, EnvironmentReport* out);
// CS_LIST_CHECK: a start index, then up to 50 checksums (what lies past 50
// or past the last whole word is not read).
struct ListCheck
{
    uint32_t start;
    int32_t count;
    uint32_t crc[LIST_CHECK_MAX];
};
int32_t wire_ReadListCheck(const uint8_t* p, int32_t n, ListCheck* out);
// CS_GCRC {u8 item, u32 value} and CS_ACRC {u8 item, u32 value, u32 request}.
struct CrcAnswer
{
    uint8_t item;
    uint32_t value, request;
};
int32_t wire_ReadCrcAnswer(const uint8_t* p, int32_t n, int32_t withRequest, CrcAnswer* out);

// A message of one u32 (SC_SERVER_VALUE, SC_WORLD_DONE, CS_SYNC_MARK, ...).
int32_t wire_ReadU32(const uint8_t* p, int32_t n, uint32_t* out);
