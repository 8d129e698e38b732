/*
 * Holds five pilot records, moves them to and from one save file, and adds finished games to a
 * pilot's career. Loading first fills Pilots with defaults, lays the file's fields over them, then
 * selects CurrentProfile and copies its options into ProfileSettings and GameSettings. Saving
 * formats the whole file in a buffer before the one on disk is replaced. Both directions go
 * through IoPilot, so the order of its calls is the file format. The joystick flags must be set
 * before the pilots are initialised, because some defaults are taken from them.
 */
#include "frontend/profile.h"

#include <cstdio>
#include <cstring>

#include "core/bytebuf.h"
#include "core/bytes.h"
#include "core/errlog.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/settings.h"
#include "core/str.h"
#include "frontend/cfgfile.h"
#include "frontend/mislist.h"
#include "mp/clientmsg.h"
#include "mp/clstatus.h"
#include "mp/server.h"
#include "mp/sptally.h"
#include "platform/files/files.h"

ProfileSettings_t ProfileSettings;
PilotProfile Pilots[PROFILE_PILOTS];
// Points into Pilots from the start, so code that runs before profile_Load still finds a record.
// profile_Load points it at the pilot of player_index.
PilotProfile* CurrentProfile = &Pilots[0];
int32_t ProfileConfirmed;
uint8_t ProfileMarker;
int32_t ProfileJoystickPresent, ProfileJoystickThrottle, ProfileJoystickRudder, ProfileJoystickForceFeedback;
// The array has a ninth byte for the string's zero; profile_Format writes only the first eight.
const char ProfileTrailer[PROFILE_TRAILER_BYTES + 1] = "fsasyaOF";

namespace {

const char* const kFileName = "kvqplr.sav";

// Built-in load-outs: single player, then the multiplayer types 5..8.
const char* const kLoadouts[PROFILE_LOADOUTS][9] = {
    { "WPN_CAR15AUTO", "WPN_CAR15", "WPN_colt45", "WPN_AT4", "WPN_GRENADEFB", "WPN_GRENADEHE",
        "WPN_GRENADESM", "WPN_KNIFE", nullptr },
    { "WPN_CAR15AUTO", "WPN_colt45", "WPN_SATCHEL_CHARGE", "WPN_SATCHEL_DETONATOR", "WPN_GRENADEFB",
        "WPN_GRENADEHE", "WPN_GRENADESM", "WPN_KNIFE", nullptr },
    { "WPN_CAR15AUTO", "WPN_colt45", "WPN_GRENADEFB", "WPN_GRENADEHE", "WPN_GRENADESM", "WPN_KNIFE",
        "WPN_MEDPACK", nullptr },
    { "WPN_M21", "WPN_M9Beretta", "WPN_CLAYMORE", "WPN_GRENADEFB", "WPN_GRENADEHE", "WPN_GRENADESM",
        "WPN_KNIFE", nullptr },
    { "WPN_M60", "WPN_RemmingtonSG", "WPN_AT4", "WPN_GRENADEFB", "WPN_GRENADEHE", "WPN_GRENADESM",
        "WPN_KNIFE", nullptr },
};
// Filled on first use by profile_DefaultLoadout; a first byte of 0 means the list is not built
// yet.
char s_defaultLists[PROFILE_LOADOUTS][PROFILE_LIST_BYTES];

// Packs the names one after another, each with its zero. "WPN_M60" fills bytes 0..6, byte 7 stays
// 0 and the next name starts at 8. The cleared buffer supplies the zeros, and the one after the
// last name ends the list. The copy is not bounded, so names and zeros together must stay below
// PROFILE_LIST_BYTES.
void BuildList(char* out, const char* const* names)
{
    memset(out, 0, PROFILE_LIST_BYTES);
    size_t at = 0;
    for (; *names; names++) {
        size_t n = strlen(*names);
        memcpy(out + at, *names, n);
        at += n + 1;
    }
}

// The front end's string table is not part of the program yet: every text
// shows as its missing-key form.
void FrontText(char* out, size_t cap, const char* key)
{
    mislist_MenuText(out, cap, key);
}

// One walk over a record serves both directions, so reader and writer cannot
// drift apart. Reading stops at the first field the input does not hold
// whole; that field and all after it keep what they had.
struct Io
{
    ByteReader* in; // reading when set
    ByteBuffer* out;
    // Stays set for the rest of the record. With 3 bytes left, a 4-byte field stops the walk, and
    // a 1-byte field after it must not pick up one of those bytes.
    bool stopped;
};

// The single place where bytes move; every other Io function ends here. Writing is chosen by a set
// out, and in is then not touched, so it may be null.
void IoBytes(Io* io, void* field, size_t n)
{
    if (io->out) {
        bytebuf_Write(io->out, field, (int32_t)n);
        return;
    }
    if (io->stopped || br_Left(io->in) < n) {
        io->stopped = true;
        return;
    }
    br_Bytes(io->in, field, n);
}

// The current value is put into b first. If the read stops, b still holds it and the decode gives
// the old value back; when writing, the decode returns what was just encoded. The file is
// little-endian whatever the machine.
void IoU32(Io* io, uint32_t* v)
{
    uint8_t b[4];
    le_PutU32(b, *v);
    IoBytes(io, b, 4);
    *v = le_U32(b);
}

void IoI32(Io* io, int32_t* v)
{
    uint32_t u = (uint32_t)*v;
    IoU32(io, &u);
    *v = (int32_t)u;
}

void IoI32s(Io* io, int32_t* v, size_t n)
{
    for (size_t i = 0; i < n; i++)
        IoI32(io, &v[i]);
}

void IoU16(Io* io, uint16_t* v)
{
    uint8_t b[2];
    le_PutU16(b, *v);
    IoBytes(io, b, 2);
    *v = le_U16(b);
}

// Fields go one by one, so padding in the struct never reaches the file. A binding takes 64 bytes
// there: the 12,160 bytes at the end of a record hold 190 of them.
void IoBinding(Io* io, KeyBinding* k)
{
    IoU16(io, &k->commandId);
    IoU16(io, &k->spare);
    IoI32(io, &k->row);
    IoU32(io, &k->flags);
    IoI32(io, &k->group);
    IoI32(io, &k->order);
    IoU16(io, &k->baseKey);
    IoU16(io, &k->modKey);
    IoU16(io, &k->mouse);
    IoU16(io, &k->mouse2);
    IoBytes(io, &k->joy, 1);
    IoBytes(io, &k->joy2, 1);
    IoBytes(io, k->name, sizeof k->name);
}

// Adding, dropping or moving a call shifts everything behind it in the file. The numbers in the
// reserved names are offsets within the record and serve as a check: version 4, name 16 and
// character type 4 bring reserved24 to offset 24.
void IoPilot(Io* io, PilotProfile* p)
{
    IoU32(io, &p->recordVersion);
    IoBytes(io, p->name, sizeof p->name);
    IoI32(io, &p->characterType);
    IoBytes(io, p->reserved24, sizeof p->reserved24);
    IoI32(io, &p->currentCampaign);
    IoI32s(io, p->campaignValue, PROFILE_CAMPAIGNS);
    IoBytes(io, p->campaignBest, sizeof p->campaignBest);
    for (MissionRecord& m : p->missions)
        IoBytes(io, m.bytes, sizeof m.bytes);
    IoBytes(io, p->macros, sizeof p->macros);
    IoI32(io, &p->face);
    IoBytes(io, p->reserved8808, sizeof p->reserved8808);
    IoI32s(io, p->mpCareer, PROFILE_CAREER);
    IoBytes(io, p->reserved8932, sizeof p->reserved8932);
    IoI32(io, &p->mpGamesWon);
    IoI32(io, &p->mpGamesLost);
    IoI32s(io, p->spCareer, PROFILE_CAREER);
    IoBytes(io, p->reserved9092, sizeof p->reserved9092);
    IoI32(io, &p->spMissionsWon);
    IoBytes(io, p->reserved9128, sizeof p->reserved9128);
    IoI32(io, &p->spNoCharAbilities);
    IoI32(io, &p->spNoWeaponRecoil);
    IoI32(io, &p->spNoScopeDrift);
    IoI32(io, &p->spNoCrossHairSpread);
    IoI32(io, &p->spWind);
    IoI32(io, &p->spMapIcons);
    IoI32(io, &p->spNoDroppedWeapons);
    IoI32(io, &p->spDifficulty);
    IoBytes(io, p->reserved9168, sizeof p->reserved9168);
    // The order here is the order in the file, not a matter of taste. These 30 values take 120
    // bytes from offset 9196, so the load-outs start at 9316 and, with their 3000 bytes, end at
    // 12316, where reserved12316 begins.
    int32_t* const options[] = { &p->playIntro, &p->playCredits, &p->mouseOn, &p->mouseSensitivity,
        &p->invertMouse, &p->joystickOn, &p->invertJoystick, &p->throttleOn, &p->forceFeedback,
        &p->reverseRudder, &p->reverseThrottle, &p->rudderOn, &p->keptValue, &p->reserved9248,
        &p->reserved9252, &p->heliControlA, &p->heliControlB, &p->scopeSensitivity, &p->viewSet,
        &p->targetingSet, &p->flightControlSet, &p->targetFriendlies, &p->targetDevice, &p->flightDevice,
        &p->mixFanTail, &p->hatSwitch, &p->slipControl, &p->limitCyclic, &p->autoReload, &p->rotorDamage };
    for (int32_t* v : options)
        IoI32(io, v);
    IoBytes(io, p->loadouts, sizeof p->loadouts);
    IoBytes(io, p->reserved12316, sizeof p->reserved12316);
    IoI32(io, &p->allMissionsUnlocked);
    IoI32(io, &p->autoCryOff);
    IoBytes(io, p->reserved13644, sizeof p->reserved13644);
    IoI32(io, &p->bindingCount);
    for (KeyBinding& k : p->bindings)
        IoBinding(io, &k);
}

// Texts of a record read from a file end inside their fields, whatever the
// file held.
void TerminateTexts(PilotProfile* p)
{
    p->name[PROFILE_NAME - 1] = 0;
    for (auto& m : p->macros)
        m[PROFILE_MACRO_BYTES - 1] = 0;
    for (KeyBinding& k : p->bindings)
        k.name[KEY_BINDING_NAME - 1] = 0;
}

void DefaultNames()
{
    FrontText(Pilots[0].name, sizeof Pilots[0].name, "CS_DEFAULTNAME");
    for (int i = 1; i < PROFILE_PILOTS; i++)
        FrontText(Pilots[i].name, sizeof Pilots[i].name, "CS_NONAME");
}

void UserPath(char* out, size_t cap)
{
    // If no user path can be formed, the bare file name is used, which is relative to the working
    // folder.
    if (cfgfile_UserPath(kFileName, out, cap) != 0) str_Copy(out, cap, kFileName);
}

} // namespace

// Returns a pointer to shared static storage, built at the first request for that list; callers
// must not free it. Numbers outside 0..4 give null.
const char* profile_DefaultLoadout(int32_t list)
{
    if (list < 0 || list >= PROFILE_LOADOUTS) return nullptr;
    if (!s_defaultLists[list][0]) BuildList(s_defaultLists[list], kLoadouts[list]);
    return s_defaultLists[list];
}

// Sets everything but the name, which is left empty for DefaultNames to fill. Fields not mentioned
// here start at 0 from the memset, which therefore has to come first.
void profile_InitPilot(PilotProfile* p)
{
    memset(p, 0, sizeof *p);
    p->recordVersion = PROFILE_VERSION;
    p->characterType = 5;
    for (int i = 0; i < PROFILE_MACROS; i++) {
        char key[16];
        str_Format(key, sizeof key, "MACRO_%d", i);
        FrontText(p->macros[i], sizeof p->macros[i], key);
    }
    p->spMapIcons = 1;
    p->playIntro = -1;
    p->playCredits = 1;
    p->mouseOn = 1;
    p->mouseSensitivity = 128;
    p->throttleOn = ProfileJoystickThrottle ? 1 : 0;
    p->rudderOn = ProfileJoystickRudder ? 1 : 0;
    p->reserved9248 = 1;
    p->reserved9252 = 127;
    p->viewSet = 1;
    p->mixFanTail = 1;
    p->hatSwitch = ProfileJoystickPresent ? 1 : 0;
    p->slipControl = 1;
    p->limitCyclic = 1;
    p->autoReload = 1;
    for (int i = 0; i < PROFILE_LOADOUTS; i++)
        memcpy(p->loadouts[i], profile_DefaultLoadout(i), PROFILE_LIST_BYTES);
    // The count is held within 0..KEY_BINDINGS, since it later bounds loops over the bindings
    // array.
    int32_t count = DefaultBindingCount < 0  ? 0
        : DefaultBindingCount > KEY_BINDINGS ? KEY_BINDINGS
                                             : DefaultBindingCount;
    // Copies the full array whatever the count is, so DefaultBindings must have at least
    // KEY_BINDINGS entries.
    memcpy(p->bindings, DefaultBindings, sizeof p->bindings);
    p->bindingCount = count;
}

// Walks the packed names until an empty name, the end of the list or 60 entries. Unused entries
// stay cleared, so their present is 0.
int32_t profile_ExpandWeaponList(WeaponListEntry* out, const char* list, size_t listBytes)
{
    memset(out, 0, sizeof(WeaponListEntry) * PROFILE_WEAPONS);
    if (!list) return 0;
    int32_t n = 0;
    size_t at = 0;
    while (n < PROFILE_WEAPONS && at < listBytes && list[at]) {
        size_t len = strnlen(list + at, listBytes - at);
        // The zero of a name must lie inside the list. With "WPN_M60", a zero and "WPN_AT4" in 15
        // bytes, the second name starts at 8 with length 7; 8 + 7 reaches 15, so only the first is
        // taken.
        if (at + len >= listBytes) break; // a name that runs off the end of the list is not a name
        out[n].present = 1;
        str_CopyN(out[n].name, sizeof out[n].name, list + at, len);
        n++;
        at += len + 1;
    }
    return n;
}

// current must already hold the default bindings, because DefaultBindingCount says how many of its
// entries are searched. Only keys, mouse and joystick inputs are taken over; row, flags, group and
// order stay those of the defaults. If two stored entries match the same command, the later one
// wins.
void profile_MergeBindings(KeyBinding* current, const KeyBinding* stored, int32_t count)
{
    int32_t have = DefaultBindingCount < 0   ? 0
        : DefaultBindingCount > KEY_BINDINGS ? KEY_BINDINGS
                                             : DefaultBindingCount;
    if (count < 0) count = 0;
    if (count > KEY_BINDINGS) count = KEY_BINDINGS;
    for (int32_t i = 0; i < count; i++) {
        const KeyBinding& s = stored[i];
        char name[KEY_BINDING_NAME];
        str_CopyN(name, sizeof name, s.name, KEY_BINDING_NAME - 1);
        for (int32_t j = 0; j < have; j++) {
            KeyBinding& c = current[j];
            // Both the id and the name, compared without regard to case, have to agree, so an id
            // that now belongs to another command does not inherit its keys.
            if (c.commandId != s.commandId || str_ICmp(c.name, name) != 0) continue;
            c.baseKey = s.baseKey;
            c.modKey = s.modKey;
            c.mouse = s.mouse;
            c.mouse2 = s.mouse2;
            c.joy = s.joy;
            c.joy2 = s.joy2;
            break;
        }
    }
}

void profile_InitPilots()
{
    for (int i = 0; i < PROFILE_PILOTS; i++)
        profile_InitPilot(&Pilots[i]);
    DefaultNames();
}

// The pilots are reset before the file is opened, so a missing or refused file leaves complete
// defaults and not the previous contents.
int profile_LoadFrom(const char* name)
{
    profile_InitPilots();
    ProfileMarker = 0;
    FILE* f = plat_FOpen(name, "rb");
    if (!f) return 1;
    // Never more than a whole file is read, whatever the file's size.
    static uint8_t data[PROFILE_FILE_BYTES];
    size_t size = fread(data, 1, sizeof data, f);
    fclose(f);
    ByteReader r = br_Make(data, size);
    uint32_t magic = br_U32(&r), version = br_U32(&r), flags = br_U32(&r);
    br_Skip(&r, 3);
    uint8_t marker = br_U8(&r);
    // Set when the input ended inside the 16-byte head. Such a file is refused like one of another
    // kind.
    if (r.bad) return -1;
    // Taken over before the magic and version are checked, so the marker of a refused file is
    // still written back by the next save. ProfileConfirmed changes only once the file is
    // accepted.
    ProfileMarker = marker;
    if (magic != PROFILE_MAGIC || version != PROFILE_VERSION) return -1;
    ProfileConfirmed = (int32_t)(flags & 1);
    static PilotProfile stored;
    bool whole = true;
    for (PilotProfile& p : Pilots) {
        // The walk starts from the pilot's defaults, because fields that cannot be read keep what
        // stored holds. stored is static and shared by all calls, so this function must not run
        // twice at once.
        stored = p;
        Io io = { &r, nullptr, false };
        IoPilot(&io, &stored);
        if (io.stopped) whole = false;
        TerminateTexts(&stored);
        // The stored bindings go over a copy of today's defaults: commands
        // that no longer exist lose theirs, new ones get their defaults.
        KeyBinding merged[KEY_BINDINGS];
        memcpy(merged, DefaultBindings, sizeof merged);
        // Runs after TerminateTexts. The stored count comes straight from the file and is bounded
        // inside the merge.
        profile_MergeBindings(merged, stored.bindings, stored.bindingCount);
        memcpy(stored.bindings, merged, sizeof merged);
        stored.bindingCount = DefaultBindingCount < 0 ? 0
            : DefaultBindingCount > KEY_BINDINGS      ? KEY_BINDINGS
                                                      : DefaultBindingCount;
        p = stored;
    }
    return whole ? 0 : 2;
}

// player_index is 0 while the file is read and gets its earlier value back afterwards, or 0 if
// that was outside 0..4. A missing file passes without a warning, and the defaults are then used.
PilotProfile* profile_Load()
{
    int32_t keep = GameSettings.player_index;
    GameSettings.player_index = 0;
    char path[1024];
    UserPath(path, sizeof path);
    int r = profile_LoadFrom(path);
    if (r == -1 || r == 2) {
        // Sized for the longest path: 1023 characters, ".bad" and the zero need 1028 bytes.
        char aside[1040];
        str_Format(aside, sizeof aside, "%s.bad", path);
        // Only a refused file is moved aside, so that the next save does not replace it. A short
        // one stays in place, as its readable fields were taken over.
        if (r == -1) {
            int kept = plat_RenameFile(path, aside) == 0;
            sys_WarnF("%s is not a pilot file of this version; the pilots start anew%s", kFileName,
                kept ? ", the file is kept as kvqplr.sav.bad" : "");
        } else {
            sys_WarnF("%s is shorter than a whole pilot file; what is missing keeps its defaults", kFileName);
        }
    }
    if (keep < 0 || keep >= PROFILE_PILOTS) keep = 0;
    GameSettings.player_index = keep;
    CurrentProfile = &Pilots[keep];
    profile_ApplyCurrent();
    return CurrentProfile;
}

// Any earlier content of out is dropped, so one buffer can be formatted repeatedly. The pilots are
// not changed, though IoPilot takes them as writable.
int profile_Format(ByteBuffer* out)
{
    bytebuf_Truncate(out, 0);
    bytebuf_Seek(out, 0, 0);
    bytebuf_WriteU32(out, PROFILE_MAGIC);
    bytebuf_WriteU32(out, PROFILE_VERSION);
    bytebuf_WriteU32(out, ProfileConfirmed ? 1u : 0u);
    // Bytes 12..15 of the head: three zeros, then the marker at byte 15, where profile_LoadFrom
    // looks for it.
    const uint8_t tail[4] = { 0, 0, 0, ProfileMarker };
    bytebuf_Write(out, tail, 4);
    for (PilotProfile& p : Pilots) {
        Io io = { nullptr, out, false };
        IoPilot(&io, &p);
    }
    bytebuf_Write(out, ProfileTrailer, PROFILE_TRAILER_BYTES);
    // Compares with 16 + 5 * 25,948 + 8 = 129,764 bytes. A field added to IoPilot without
    // adjusting PROFILE_RECORD_BYTES fails here, and profile_Save then writes nothing.
    return bytebuf_GetSize(out) == PROFILE_FILE_BYTES ? 0 : -1;
}

int profile_Save()
{
    char path[1024];
    UserPath(path, sizeof path);
    ByteBuffer b;
    bytebuf_Init(&b);
    bytebuf_Setup(&b, PROFILE_FILE_BYTES, kFileName);
    int r = profile_Format(&b);
    if (r == 0) {
        r = plat_WriteFileReplacing(path, bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b));
        if (r != 0) sys_ErrLogF("Pilots not saved: %s", plat_LastWriteError());
    }
    bytebuf_Release(&b);
    return r;
}

// Has to be called again after the current pilot or its options change, since ProfileSettings
// holds copies. A null CurrentProfile falls back to the first pilot.
void profile_ApplyCurrent()
{
    const PilotProfile* p = CurrentProfile ? CurrentProfile : &Pilots[0];
    ProfileSettings_t* s = &ProfileSettings;
    str_Copy(s->playerName, sizeof s->playerName, p->name);
    // The record counts faces from 0 and the face table from 1, so face 3 becomes number 4. The
    // gender is looked up with the converted number.
    s->faceNumber = p->face + 1;
    s->gender = profile_FaceGender(s->faceNumber);
    s->mouseEnabled = p->mouseOn;
    s->mouseInvert = p->invertMouse;
    int32_t sens = p->mouseSensitivity;
    // Bounded to 4..511: a stored 2 becomes 4, 600 becomes 511 and the default 128 passes
    // unchanged.
    s->mouseSensitivity = sens < 4 ? 4 : sens > 511 ? 511 : sens;
    s->joystickEnabled = p->joystickOn;
    // One option inverts axes 1 and 2 together; axis 3 has the throttle's own option and index 0
    // is left alone.
    s->joyInvert[1] = s->joyInvert[2] = p->invertJoystick;
    s->joyInvert[3] = p->reverseThrottle;
    s->throttleAxis = p->throttleOn;
    s->rudderAxis = p->rudderOn;
    s->hatSwitch = p->hatSwitch;
    // Effects play only on a stick that is on and that has them.
    GameSettings.forceFeedback = p->joystickOn && p->forceFeedback && ProfileJoystickForceFeedback;
    for (int i = 0; i < PROFILE_MACROS; i++)
        str_CopyN(s->macros[i], sizeof s->macros[i], p->macros[i], PROFILE_MACRO_BYTES - 1);
}

struct FaceRow
{
    int32_t number;
    int32_t gender;
};
// Numbers 1..8 are the male faces, 9..12 the female ones.
static const FaceRow kFaces[12] = { { 1, 0 }, { 2, 0 }, { 3, 0 }, { 4, 0 }, { 5, 0 }, { 6, 0 }, { 7, 0 },
    { 8, 0 }, { 9, 1 }, { 10, 1 }, { 11, 1 }, { 12, 1 } };

// The memset also clears the macros and the gender; the latter suits face 1. A later
// profile_ApplyCurrent replaces these values with the pilot's.
void profile_ResetSettings()
{
    memset(&ProfileSettings, 0, sizeof ProfileSettings);
    str_Copy(ProfileSettings.playerName, sizeof ProfileSettings.playerName, "Player");
    ProfileSettings.faceNumber = 1;
    ProfileSettings.mouseEnabled = 1;
    ProfileSettings.mouseSensitivity = 128;
    ProfileSettings.throttleAxis = 1;
    ProfileSettings.rudderAxis = 1;
}

int32_t profile_FaceGender(int32_t faceNumber)
{
    for (const FaceRow& f : kFaces)
        if (f.number == faceNumber) return f.gender;
    return 0;
}

ViewSettings_t ViewSettings;

// Leaves bytes 0..3 alone, which hold campaign, mission, plays and failures. counters must reach
// at least index 28.
void profile_WriteBestRun(MissionRecord* record, const int32_t* c)
{
    uint8_t* b = record->bytes;
    le_PutU32(b + 4, (uint32_t)sptally_Score(c));
    // Each row is a byte offset and the two counters summed there: bytes 8 and 9 get c[20] +
    // c[12]. Sums are cut to 16 bits, so 65,537 would be stored as 1.
    const int32_t pairs[][3] = { { 8, 20, 12 }, { 10, 22, 10 }, { 12, 24, 8 }, { 22, 28, 16 }, { 24, 26, 14 } };
    for (const auto& p : pairs)
        le_PutU16(b + p[0], (uint16_t)(c[p[1]] + c[p[2]]));
    le_PutU16(b + 14, (uint16_t)c[3]);
    le_PutU16(b + 16, (uint16_t)c[4]);
    le_PutU16(b + 18, (uint16_t)c[5]);
    b[20] = (uint8_t)c[18];
    b[21] = (uint8_t)c[1];
}

int profile_RecordMission(PilotProfile* pilot, int32_t campaign, int32_t mission, int won, const int32_t* counters)
{
    // Records keep campaign and mission in a byte each; 0 marks a free one.
    if (!pilot || campaign < 1 || campaign > 255 || mission < 1 || mission > 255) return -1;
    if (won) {
        // The best mission only rises: with 3 stored, winning mission 2 changes nothing. Campaigns
        // 33..255 have no slot in campaignBest but can still get a mission record.
        if (campaign <= PROFILE_CAMPAIGNS && pilot->campaignBest[campaign - 1] < mission)
            pilot->campaignBest[campaign - 1] = (uint8_t)mission;
        pilot->spMissionsWon++;
    }
    MissionRecord* record = nullptr;
    // The whole table is searched for an existing record before a free one is taken; otherwise a
    // mission could end up with two. A win is already counted by now, even if no record can be
    // found.
    for (MissionRecord& m : pilot->missions)
        if (m.bytes[0] == campaign && m.bytes[1] == mission) {
            record = &m;
            break;
        }
    for (int32_t i = 0; !record && i < PROFILE_MISSIONS; i++) {
        MissionRecord& m = pilot->missions[i];
        if (m.bytes[0] || m.bytes[1]) continue;
        memset(&m, 0, sizeof m);
        m.bytes[0] = (uint8_t)campaign;
        m.bytes[1] = (uint8_t)mission;
        record = &m;
    }
    if (!record) return -1; // all 128 records taken: the run is not kept
    // Counts stop at the byte's top instead of wrapping to 0.
    if (record->bytes[2] < 255) record->bytes[2]++;
    if (!won && record->bytes[3] < 255) record->bytes[3]++;
    if (counters) {
        const int32_t best = (int32_t)le_U32(record->bytes + 4);
        // A stored score of 0 counts as no best run yet, so the next run replaces it whatever it
        // scores. An equal score otherwise keeps the older run.
        if (best == 0 || sptally_Score(counters) > best) profile_WriteBestRun(record, counters);
    }
    return 0;
}

// Call once per finished game. The network branch clears its record after use, but MissionOver and
// the tally are not reset here, so a second call would add the same mission again. The early
// returns also skip the save.
void profile_AddGameStats()
{
    PilotProfile* p = CurrentProfile;
    if (!p) return;
    if (NetGame) {
        // The player's counters of the game-over record (after its rank
        // value): career slot s takes counter s, but for slots 5 and 16,
        // which are never added to.
        ClientGameOver_t& over = ClientGameOverInfo;
        if (!over.received) return;
        // Slot 0 takes values[1], as values[0] is the rank. The bound also leaves the last value
        // of the record unread.
        for (int32_t s = 0; s < PROFILE_CAREER && s + 1 < GAME_OVER_VALUES - 1; s++)
            if (s != 5 && s != 16) p->mpCareer[s] += over.msg.values[s + 1];
        const int32_t type = ServerGameType;
        // For types 0, 4 and 9 neither a win nor a loss is counted. For the others, any winner
        // that is not the player's team counts as a loss.
        if (type != 0 && type != 4 && type != 9) {
            if (over.msg.winner == over.msg.playerTeam) p->mpGamesWon++;
            else p->mpGamesLost++;
        }
        // Clears received as well, so the same record cannot be added twice.
        memset(&over, 0, sizeof over);
    } else {
        // A mission that ended without a result adds nothing.
        if (!MissionOver) return;
        const MissionListEntry* e = missionlist_Selected();
        const int32_t* run = SpTally.counters;
        // Missions outside a campaign get no record but still add to the career below. The same
        // holds when profile_RecordMission finds its table full, as its result is not used.
        if (e && e->campaign > 0) profile_RecordMission(p, e->campaign, e->mission, MissionOutcome == 1, run);
        // The career takes the tally's counters as the multiplayer career
        // takes the game-over record's: slots 5 and 16 stay as they are.
        for (int32_t s = 0; s < PROFILE_CAREER; s++)
            if (s != 5 && s != 16) p->spCareer[s] += run[s];
    }
    profile_Save();
}

