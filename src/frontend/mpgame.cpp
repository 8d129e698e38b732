/*
 * Holds the rules behind the multiplayer screens: steppers that wrap a setting at its ends, a
 * table that ties each game type to mission-header bits, and the builder of the host mission list.
 * Most steppers take a value and return the next one, while mp_StepHostOption writes GameSettings
 * directly. For hosting, a game type becomes a bit mask through kGameTypes, WantedMission tests
 * each mission's header against it, and matches go into MissionList. That list is shared with the
 * single-player screens, so building it here discards whatever it held.
 */
#include "frontend/mpgame.h"

#include <cctype>
#include <cstring>

#include "core/file.h"
#include "core/fileext.h"
#include "core/pff.h"
#include "core/str.h"
#include "frontend/cfgfile.h"
#include "frontend/mislist.h"
#include "platform/files/files.h"
#include "world/bms.h"

void mp_EnableGameTypes() { }

int32_t mp_NormaliseService(int32_t service)
{
    return service <= 0 ? 2 : service > 2 ? 1 : service;
}

void mp_InitScreen()
{
    GameSettings.mp_service = mp_NormaliseService(GameSettings.mp_service);
}

int32_t mp_StepGameType(int32_t type, int32_t step)
{
    // Only the sign of step counts, and 0 moves forward like +1.
    step = step < 0 ? -1 : 1;
    // At most one pass over the ten numbers finds a listed type.
    for (int32_t i = 0; i < MP_GAME_TYPES; i++) {
        type += step;
        if (type > 8) type = 0;
        if (type < 0) type = 8;
        // From 1 a step up passes over 2 and gives 3; from 8 it wraps to 0, so type 9 is not
        // reached by stepping.
        if (type != 2 && type != 4) break;
    }
    return type;
}

struct GameTypeRow
{
    const char* key;
    uint32_t bits;
};
static const GameTypeRow kGameTypes[MP_GAME_TYPES] = {
    { "DEATHMATCH_MP", 0x2000000u },
    { "TEAM_DEATHMATCH_MP", 0x20000000u },
    { "UNKNOWN_GAME_TYPE_MP", 0 },
    { "TEAM_KING_OF_THE_HILL_MP", 0x40000000u },
    { "KING_OF_THE_HILL_MP", 0x4000000u },
    { "SEARCH_AND_DESTROY_MP", 0x80000000u },
    { "ATTACK_AND_DEFEND_MP", 0x800000u },
    { "CAPTURE_THE_FLAG_MP", 0x10000000u },
    { "FLAGBALL_MP", 0x8000000u },
    { "FLAGMATCH_MP", 0xA000000u },
};

uint32_t mp_GameTypeBits(int32_t type)
{
    return type >= 0 && type < MP_GAME_TYPES ? kGameTypes[type].bits : 0;
}

const char* mp_GameTypeKey(int32_t type)
{
    return type >= 0 && type < MP_GAME_TYPES ? kGameTypes[type].key : "UNKNOWN_GAME_TYPE_MP";
}

bool mp_GameTypeWord(int32_t type, char* out, int32_t cap)
{
    if (cap > 0) out[0] = 0;
    const uint32_t bits = mp_GameTypeBits(type);
    // bits & (bits - 1) clears the lowest set bit, so anything left means two or more. Type 9's
    // 0xA000000 leaves 0x8000000 and therefore gets no word.
    if (!bits || (bits & (bits - 1)) != 0 || cap <= 0) return false;
    const char* key = kGameTypes[type].key;
    const size_t n = strlen(key) - 3; // every key of a listed type ends in "_MP"
    if ((size_t)cap <= n) return false;
    for (size_t i = 0; i < n; i++)
        out[i] = (char)tolower((unsigned char)key[i]);
    out[n] = 0;
    return true;
}

uint32_t mp_GameTypeBitOfWord(const char* word)
{
    // The longest word the table yields, "team_king_of_the_hill", has 21 characters.
    char w[32];
    for (int32_t t = 0; word && t < MP_GAME_TYPES; t++)
        if (mp_GameTypeWord(t, w, (int32_t)sizeof w) && str_ICmp(w, word) == 0) return mp_GameTypeBits(t);
    return 0;
}

int32_t mp_StepFriendlyKills(int32_t kills, int32_t step)
{
    kills += step;
    if (kills < -1) return MP_FRIENDLY_KILLS_MAX;
    if (kills > MP_FRIENDLY_KILLS_MAX) return -1;
    return kills;
}

void mp_FriendlyKillsText(int32_t kills, char* out, int32_t cap)
{
    if (kills == -1)
        mislist_MenuText(out, (size_t)cap, "INFINITE");
    else
        str_Format(out, (size_t)cap, "%d", (int)kills);
}

int32_t mp_StepTab(int32_t tab, int32_t step, int32_t gameType, int32_t service)
{
    // Skipped tabs use up a pass: with game type 0 on service 2, a step up from 3 passes 4, wraps
    // to 1 and stops.
    for (int32_t i = 0; i < MP_TABS; i++) {
        tab += step;
        if (tab > MP_TABS) tab = 1;
        if (tab < 1) tab = MP_TABS;
        if (!(tab == 2 && gameType == 0) && !(tab == 4 && service == 2)) break;
    }
    return tab;
}

int32_t mp_StepMaxPlayers(int32_t players, int32_t step, int32_t service)
{
    const int32_t limit = service == 1 ? 16 : 50;
    // The cut lets one step down land on the limit: 40 players with a limit of 16 become 17, and a
    // step of -1 gives 16.
    if (players > limit) players = limit + 1;
    players += step;
    if (players <= 0) return limit;
    if (players > limit) return 1;
    return players;
}

int32_t mp_SearchPort()
{
    return GameSettings.mp_gameport ? GameSettings.mp_gameport : MP_DEFAULT_PORT;
}

static bool WantedMission(const char* name, int32_t fromDisk, uint32_t bits)
{
    if (!file_HasExtension(name, ".bms")) return false;
    uint8_t header[BMS_HEADER_BYTES];
    // Only the header is read here, after the cheap name test; missionlist_AddMission then loads
    // the title and briefing of a match.
    const int ok = fromDisk ? world_ReadBmsHeaderDisk(name, header) : world_ReadBmsHeader(name, header);
    MissionHeader h = {};
    return ok == 1 && mission_ParseHeader(header, &h) == 0 && (h.flags & bits) != 0;
}

int32_t mp_BuildHostList(int32_t gameType)
{
    // Cleared before the type is checked, so a type without missions leaves an empty list, not the
    // previous one.
    missionlist_Clear();
    const uint32_t bits = mp_GameTypeBits(gameType);
    if (!bits) return 0;
    // Only the archive in slot 0 is walked, and its missions precede the disk folder's.
    PffArchive* first = file_GetArchiveSlot(0);
    const uint32_t entries = first ? pff_EntryCount(first) : 0;
    for (uint32_t i = 0; i < entries && MissionList.count < MISLIST_MAX; i++) {
        char name[PFF_NAME_FIELD];
        str_CopyN(name, sizeof name, first->entries[i].name, PFF_NAME_FIELD - 1);
        if (WantedMission(name, 0, bits)) missionlist_AddMission(name, 0);
    }
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA("*.bms", &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            // continue still runs the loop's condition, so a directory moves the search on to the
            // next name.
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            if (WantedMission(found.cFileName, 1, bits)) missionlist_AddMission(found.cFileName, 1);
        } while (MissionList.count < MISLIST_MAX && FindNextFileA(find, &found));
        FindClose(find);
    }
    return MissionList.count;
}

MpScreenState MpScreen = { 1, 0 };

static int32_t Wrap(int32_t v, int32_t low, int32_t high, int32_t belowGives, int32_t aboveGives)
{
    // Each side names its own result: a time limit of 100 plus 1 gives 0, and 0 less 1 gives 100.
    return v < low ? belowGives : v > high ? aboveGives : v;
}

void mp_StepHostOption(int32_t option, int32_t step)
{
    GameSettings_t& g = GameSettings;
    // Option 3, the score limit, is not handled here; mpscreen_HostOption sends it to StepScore.
    switch (option) {
    case 2:
        g.time_limit = Wrap(g.time_limit + step, 0, 100, 100, 0);
        break;
    case 4:
        g.mpattrib ^= 0x200;
        break;
    case 5:
        g.mpattrib ^= 0x400;
        break;
    case 6:
        g.mpattrib ^= 0x4;
        break;
    case 7:
        g.mpattrib ^= 0x8;
        break;
    case 8:
        g.max_team_lives += step;
        if (g.max_team_lives < 1) g.max_team_lives = 1;
        break;
    case 9:
        g.numallowablefriendlykills = mp_StepFriendlyKills(g.numallowablefriendlykills, step);
        break;
    case 10:
        g.mpattrib ^= 0x1;
        break;
    case 11:
        g.mpattrib ^= 0x8000;
        break;
    case 16:
        g.timeout = Wrap(g.timeout + step, 0, 120, 120, 0);
        break;
    default:
        break;
    }
}
