// The saved game's sections, each from the subsystem that owns its state:
// the objects (world), the player (soldiers), events, facts and script
// (mission), the AI's flags, teams and brains (ai), the power-ups' class
// part and the rounds in flight (weapons), and here the small ones: the
// clocks and random generators, the mission statistics, the door states,
// the HUD switch, the environment, the light switches and the music.
#include "game/savehooks.h"

#include <cstring>

#include "ai/aisave.h"
#include "ai/transport.h"
#include "audio/music.h"
#include "core/bytes.h"
#include "core/rand.h"
#include "core/str.h"
#include "game/qendar.h"
#include "core/netgame.h"
#include "hud/hud.h"
#include "mp/server.h"
#include "mission/eventsave.h"
#include "soldiers/playersave.h"
#include "terrain/env.h"
#include "terrain/fx.h"
#include "terrain/light.h"
#include "weapons/powerup.h"
#include "weapons/roundsave.h"
#include "world/door.h"
#include "world/savefile.h"
#include "world/saveobj.h"
#include "world/saverq.h"
#include "world/tick.h"

namespace {

int Shape(const char* what, int32_t count, int32_t size, int32_t wantCount, int32_t wantSize, char* why, size_t cap)
{
    if (count == wantCount && size == wantSize) return 0;
    str_Format(why, cap, "%d %s of %d bytes", (int)count, what, (int)size);
    return -1;
}

// ---- the clocks and generators: the generators A to D and the library's,
// the world's tick count, the update count, 0; the server's frame count and
// the ten countdowns of its per-frame step (they draw from the library
// generator when they run out), 0; then one pair a periodic effect sound
// {its object's index, its countdown} ----
enum
{
    GENERATOR_WORDS = 20,
    SERVER_AT = 8,
    SERVER_WORDS = 11,
};

int32_t* const kServerWords[SERVER_WORDS] = { (int32_t*)&ServerState.frame, &ServerState.firingMarkCountdown,
    &ServerState.robotCountdown, &ServerState.eventCalls, &ServerState.scoreListCountdown,
    &ServerState.alarmCountdown, &ServerState.listingCountdown, &ServerState.secondCountdown,
    &ServerState.pingCountdown, &ServerState.pingListCountdown, &ServerState.teamInfoCountdown };

int32_t EffectSlotsInUse()
{
    int32_t n = 0;
    for (const EffectSlot& e : EffectSlots)
        if (e.object && e.sound) n++;
    return n;
}

void GeneratorShape(int32_t* count, int32_t* size)
{
    *count = GENERATOR_WORDS + 2 * EffectSlotsInUse();
    *size = 4;
}

void GeneratorWrite(uint8_t* p, int32_t count, int32_t)
{
    // The update count as the next update will count on from: a save is
    // made inside an update, after its count went up.
    const uint32_t w[GENERATOR_WORDS] = { RandomStateA, RandomStateB, RandomStateC, RandomStateD, LibRandomState,
        WorldTick.tickCount, (uint32_t)GameLoopValues.updateCounter - 1, 0 };
    for (int32_t i = 0; i < 8; i++)
        le_PutU32(p + 4 * i, w[i]);
    for (int32_t i = 0; i < SERVER_WORDS; i++)
        le_PutU32(p + 4 * (SERVER_AT + i), (uint32_t)*kServerWords[i]);
    int32_t at = GENERATOR_WORDS;
    for (const EffectSlot& e : EffectSlots) {
        if (!e.object || !e.sound || at + 2 > count) continue;
        le_PutU32(p + 4 * at, saveobj_Index(e.object));
        le_PutU32(p + 4 * at + 4, (uint32_t)e.countdown);
        at += 2;
    }
}

int GeneratorCheck(const uint8_t*, int32_t count, int32_t size, char* why, size_t cap)
{
    if (size == 4 && count >= GENERATOR_WORDS && count <= GENERATOR_WORDS + 2 * EFFECT_SLOTS
        && (count - GENERATOR_WORDS) % 2 == 0)
        return 0;
    str_Format(why, cap, "%d words of %d bytes", (int)count, (int)size);
    return -1;
}

// The generators as the save left them, put back by the first update after
// the load at the point of the update the save was made in: the mission's
// start, the network's join and the frames before that update draw from the
// same generators, and the save's game never saw those draws.
struct PendingGenerators
{
    int32_t set;
    uint32_t a, b, c, d, lib;
    int32_t server[SERVER_WORDS];
};
PendingGenerators s_pending;

void GeneratorRead(const uint8_t* p, int32_t count, int32_t)
{
    s_pending = { 1, le_U32(p), le_U32(p + 4), le_U32(p + 8), le_U32(p + 12), le_U32(p + 16), {} };
    savefile_GetWords(p + 4 * SERVER_AT, s_pending.server, SERVER_WORDS);
    // The world's tick count and the update counter run on from the save's:
    // timers are kept as ticks of that count, and the counter's low bits
    // choose which objects think in an update.
    WorldTick.tickCount = le_U32(p + 20);
    GameLoopValues.updateCounter = le_I32(p + 24);
    // Each object's periodic sounds (made again by the mission's start) go
    // on from their saved countdowns, in their order.
    bool taken[EFFECT_SLOTS] = {};
    for (int32_t at = GENERATOR_WORDS; at + 2 <= count; at += 2) {
        const Dcb* o = saveobj_Object(le_U32(p + 4 * at));
        for (int32_t k = 0; o && k < EFFECT_SLOTS; k++)
            if (!taken[k] && EffectSlots[k].object == o && EffectSlots[k].sound) {
                EffectSlots[k].countdown = le_I32(p + 4 * at + 4);
                taken[k] = true;
                break;
            }
    }
}

// ---- mission statistics: saves left and allowed, loads, game time ----
int32_t s_restores;

void StatsShape(int32_t* count, int32_t* size)
{
    *count = 1;
    *size = 132;
}

void StatsWrite(uint8_t* p, int32_t, int32_t)
{
    le_PutU32(p, SavesLeft);
    le_PutU32(p + 4, SavesAllowed);
    le_PutU32(p + 8, (uint32_t)s_restores);
    le_PutU32(p + 12, save_GameTime());
}

int StatsCheck(const uint8_t* p, int32_t count, int32_t size, char* why, size_t cap)
{
    if (Shape("records", count, size, 1, 132, why, cap) != 0) return -1;
    if (le_U32(p) > 9) {
        str_Format(why, cap, "%u saves left", (unsigned)le_U32(p));
        return -1;
    }
    return 0;
}

void StatsRead(const uint8_t* p, int32_t, int32_t)
{
    const uint32_t left = le_U32(p);
    SavesLeft = (uint8_t)(left > SavesAllowed ? SavesAllowed : left);
    s_restores = le_I32(p + 8) + 1;
}

// ---- door states ----
void DoorShape(int32_t* count, int32_t* size)
{
    *count = DOOR_PARTS;
    *size = 1;
}

void DoorWrite(uint8_t* p, int32_t, int32_t)
{
    for (int32_t i = 0; i < DoorPartCount && i < DOOR_PARTS; i++) {
        const int32_t s = DoorParts[i].state;
        // A door on its way is kept where it was going.
        p[i] = (uint8_t)(s == DOOR_OPENING || s == DOOR_OPEN ? DOOR_OPEN : DOOR_CLOSED);
    }
}

int DoorCheck(const uint8_t* p, int32_t count, int32_t size, char* why, size_t cap)
{
    if (Shape("doors", count, size, DOOR_PARTS, 1, why, cap) != 0) return -1;
    for (int32_t i = 0; i < count; i++)
        if (p[i] != DOOR_OPEN && p[i] != DOOR_CLOSED) {
            str_Format(why, cap, "door %d has state %d", (int)i, (int)p[i]);
            return -1;
        }
    return 0;
}

void DoorRead(const uint8_t* p, int32_t, int32_t)
{
    for (int32_t i = 0; i < DoorPartCount && i < DOOR_PARTS; i++) {
        DoorPart& d = DoorParts[i];
        if (!d.object) continue;
        d.state = p[i];
        d.progress = p[i] == DOOR_OPEN ? 65536 : 0;
    }
}

// ---- HUD switch, environment, light switches ----
void HudShape(int32_t* count, int32_t* size)
{
    *count = 1;
    *size = 16;
}

void HudWrite(uint8_t* p, int32_t, int32_t)
{
    le_PutU32(p, (uint32_t)HudDisplaySwitch);
}

int HudCheck(const uint8_t*, int32_t count, int32_t size, char* why, size_t cap)
{
    return Shape("records", count, size, 1, 16, why, cap);
}

void HudRead(const uint8_t* p, int32_t, int32_t)
{
    HudDisplaySwitch = le_I32(p);
}

void EnvShape(int32_t* count, int32_t* size)
{
    *count = 1;
    *size = ENV_BLOCK_SIZE;
}

void EnvWrite(uint8_t* p, int32_t, int32_t)
{
    env_Store(p);
}

int EnvCheck(const uint8_t*, int32_t count, int32_t size, char* why, size_t cap)
{
    return Shape("blocks", count, size, 1, ENV_BLOCK_SIZE, why, cap);
}

void EnvRead(const uint8_t* p, int32_t, int32_t)
{
    env_Restore(p);
}

void LightShape(int32_t* count, int32_t* size)
{
    *count = 1;
    *size = 16;
}

void LightWrite(uint8_t* p, int32_t, int32_t)
{
    int32_t w[4] = {};
    light_SaveSwitches(w);
    for (int32_t i = 0; i < 4; i++)
        le_PutU32(p + 4 * i, (uint32_t)w[i]);
}

int LightCheck(const uint8_t*, int32_t count, int32_t size, char* why, size_t cap)
{
    return Shape("blocks", count, size, 1, 16, why, cap);
}

void LightRead(const uint8_t* p, int32_t, int32_t)
{
    int32_t w[4];
    for (int32_t i = 0; i < 4; i++)
        w[i] = le_I32(p + 4 * i);
    light_LoadSwitches(w);
}

// ---- music: the script's state (the first 144-byte element), then where
// the music is: {1, the bank entry playing or -1, the bytes of it heard,
// fade, fade target, fade step}, the rest 0 ----
enum
{
    MUSIC_ELEMENTS = 2,
    MUSIC_AT_KIND = 0,
    MUSIC_POSITION = 1,
};

void MusicShape(int32_t* count, int32_t* size)
{
    *count = MUSIC_ELEMENTS;
    *size = MUSIC_SAVE_SIZE;
}

void MusicWrite(uint8_t* p, int32_t, int32_t)
{
    MusicSaveState st;
    music_SaveState(&st);
    music_WriteSaveState(&st, p);
    MusicPosition at;
    music_GetPosition(&at);
    const int32_t w[6] = { MUSIC_POSITION, at.entry, at.heardBytes, at.fade, at.fadeTarget, at.fadeStep };
    savefile_PutWords(p + MUSIC_SAVE_SIZE, w, 6);
}

int MusicCheck(const uint8_t* p, int32_t count, int32_t size, char* why, size_t cap)
{
    MusicSaveState st;
    if (size != MUSIC_SAVE_SIZE || count < 1 || count > MUSIC_ELEMENTS
        || music_ReadSaveState(p, (size_t)size, &st) != 0) {
        str_Format(why, cap, "%d records of %d bytes", (int)count, (int)size);
        return -1;
    }
    if (st.count > MUSIC_SAVE_GLOBALS) {
        str_Format(why, cap, "%u script values", (unsigned)st.count);
        return -1;
    }
    if (count < 2) return 0;
    const uint8_t* q = p + MUSIC_SAVE_SIZE;
    if (le_I32(q + 4 * MUSIC_AT_KIND) != MUSIC_POSITION || le_I32(q + 4) < -1 || le_I32(q + 8) < 0) {
        str_Format(why, cap, "the music is at entry %d, byte %d", (int)le_I32(q + 4), (int)le_I32(q + 8));
        return -1;
    }
    return 0;
}

void MusicRead(const uint8_t* p, int32_t count, int32_t)
{
    MusicSaveState st;
    if (music_ReadSaveState(p, MUSIC_SAVE_SIZE, &st) == 0) music_RestoreState(&st);
    if (count < 2) return;
    int32_t w[6];
    savefile_GetWords(p + MUSIC_SAVE_SIZE, w, 6);
    const MusicPosition at = { w[1], w[2], w[3], w[4], w[5] };
    music_SetPosition(&at);
}

} // namespace

void game_ResumeSavedGenerators()
{
    if (!s_pending.set) return;
    RandomStateA = s_pending.a;
    RandomStateB = s_pending.b;
    RandomStateC = s_pending.c;
    RandomStateD = s_pending.d;
    LibRandomState = s_pending.lib;
    if (LocalServer)
        for (int32_t i = 0; i < SERVER_WORDS; i++)
            *kServerWords[i] = s_pending.server[i];
    s_pending.set = 0;
}

void game_InstallSaveSections()
{
    saveobj_InstallSections();
    playersave_InstallSections();
    eventsave_InstallSections();
    aisave_InstallSections();
    transport_InstallSaveSection();
    powerup_InstallSaveHook();
    roundsave_InstallSection();
    const SaveSection sections[] = {
        { SAVESEC_GENERATORS, nullptr, GeneratorShape, GeneratorWrite, GeneratorCheck, GeneratorRead },
        { SAVESEC_STATS, nullptr, StatsShape, StatsWrite, StatsCheck, StatsRead },
        { SAVESEC_DOORS, nullptr, DoorShape, DoorWrite, DoorCheck, DoorRead },
        { SAVESEC_HUD, nullptr, HudShape, HudWrite, HudCheck, HudRead },
        { SAVESEC_ENV, nullptr, EnvShape, EnvWrite, EnvCheck, EnvRead },
        { SAVESEC_LIGHTS, nullptr, LightShape, LightWrite, LightCheck, LightRead },
        { SAVESEC_MUSIC, nullptr, MusicShape, MusicWrite, MusicCheck, MusicRead },
    };
    for (const SaveSection& s : sections)
        savefile_SetSection(&s);
}
