// mpgame: a headless game server or client over UDP, to try the join from
// end to end, and a printer of the join and world-transfer messages.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/bytes.h"
#include "core/errlog.h"
#include "core/file.h"
#include "core/gamestate.h"
#include "core/lineread.h"
#include "core/mem.h"
#include "core/netgame.h"
#include "core/pff.h"
#include "core/str.h"
#include "frontend/cfgfile.h"
#include "game/prepare.h"
#include "mission/score.h"
#include "mp/actionwire.h"
#include "mp/client.h"
#include "mp/clientcheck.h"
#include "mp/clientmsg.h"
#include "mp/clientsession.h"
#include "mp/clstatus.h"
#include "mp/cltext.h"
#include "mp/csaction.h"
#include "mp/deaths.h"
#include "mp/gostats.h"
#include "mp/joinwire.h"
#include "mp/loop.h"
#include "mp/msgids.h"
#include "mp/msgstate.h"
#include "mp/msgtable.h"
#include "mp/netlink.h"
#include "mp/reportcheck.h"
#include "mp/rules.h"
#include "mp/scobject.h"
#include "mp/scround.h"
#include "mp/server.h"
#include "mp/serverjoin.h"
#include "mp/spawn.h"
#include "mp/srvconsole.h"
#include "mp/worldxfer.h"
#include "mp/zonecap.h"
#include "net/net.h"
#include "net/netmsg.h"
#include "platform/win32/win32.h"
#include "render/models/gpmfile.h"
#include "soldiers/orgpack.h"
#include "soldiers/persontick.h"
#include "soldiers/player.h"
#include "soldiers/troop.h"
#include "terrain/fx.h"
#include "toolsupport.h"
#include "weapons/ammodef.h"
#include "weapons/hlbn.h"
#include "weapons/mount.h"
#include "weapons/powerup.h"
#include "weapons/round.h"
#include "weapons/roundhit.h"
#include "weapons/weapon.h"
#include "world/bms.h"
#include "world/classtag.h"
#include "world/dcb.h"
#include "world/door.h"
#include "world/itemdef.h"
#include "world/structs.h"
#include "world/tick.h"
#include "world/worldhooks.h"

static const char* kTool = "mpgame";

// The game-over statistics as one line each, the same on the server and the
// players' machines: "<who> statistics: winner W teams A B fields ..." then
// "<who> statistics row N: ...".
static void PrintGameOverStats(const char* who, const EndGameStats& s)
{
    std::string line = std::string(who) + " statistics: winner " + std::to_string(s.winner) + " teams "
        + std::to_string(s.blueScore) + " " + std::to_string(s.redScore) + " fields";
    for (int32_t j = 0; j < s.fieldCount; j++)
        line += " " + std::to_string(s.fields[j].id) + "/" + std::to_string(s.fields[j].shown);
    printf("%s players %d team rows %d\n", line.c_str(), (int)s.playerCount, (int)s.teamRowCount);
    for (int32_t i = 0; i < s.playerCount; i++) {
        const EndGamePlayerRow& r = s.rows[i];
        char name[sizeof r.name];
        str_Printable(name, sizeof name, r.name);
        std::string row = "player " + std::to_string(r.player) + " " + name + " team " + std::to_string(r.team)
            + " class " + std::to_string(r.character) + " values";
        for (int32_t v : r.values)
            row += " " + std::to_string(v);
        row += " fields";
        for (int32_t j = 0; j < s.fieldCount; j++)
            row += " " + std::to_string(r.fields[j]);
        printf("%s statistics row %d: %s\n", who, (int)i, row.c_str());
    }
    for (int32_t k = 0; k < s.teamRowCount; k++) {
        std::string row;
        for (int32_t j = 0; j < s.fieldCount; j++)
            row += " " + std::to_string(s.teamTotals[k][j]);
        printf("%s statistics team %d:%s\n", who, (int)k, row.c_str());
    }
}

static int Usage()
{
    fprintf(stderr,
        "usage:\n"
        "  mpgame host [--port N] [--players N] [--time S] [--items FILE --mission FILE] [--errlog]\n"
        "      runs a dedicated server on the port (0: any) of a small fixture world, or of\n"
        "      the mission file read with the keyed item definitions; stops after S seconds\n"
        "      (default 60) or once N players have played and left; with --errlog it\n"
        "      keeps the error log and writes \"punt.log\" at its end\n"
        "  mpgame join HOST:PORT [--name S] [--time S] [--items FILE] [--stay]\n"
        "      joins, walks the join to the game, plays a moment and leaves; the item\n"
        "      definitions must be the server's. With --stay the player stays in the\n"
        "      game until the time is up, the server orders him out or ends the\n"
        "      session (an operator can list, kick and ban him meanwhile), and says which\n"
        "  mpgame forge HOST:PORT --forge fog|fire|watch [--go FILE] [--name S] [--time S]\n"
        "      joins like a player, then (once FILE exists, when given) sends chosen\n"
        "      messages: fog, an environment report with a wrong fog value; fire, an\n"
        "      honest round, then a round and a reload naming another player's body;\n"
        "      watch, nothing. Prints each SC_ROUND_FIRED and SC_RELOAD it receives\n"
        "      and the server's end order, and stays until the time is up or it is\n"
        "      ordered out (with --stay it ignores the order and, once the time is up,\n"
        "      prints how long after the order packets still came and whether the\n"
        "      server ended the session)\n"
        "  with --admin PW (host) players may send the server's commands with that password;\n"
        "      the host runs the commands typed on its standard input (HELP)\n"
        "  with --console LINE (join) the player types LINE at his console once in the game\n"
        "      (\"ADMIN PW KICK 2\", \"CREATEUNIT Red\"); a line his console does not take goes\n"
        "      to the server as it is; with --forge watch the replies are printed\n"
        "  with --internet (host) an online-service game whose host requires the login:\n"
        "      the host prints its join key and session key, as its listing publishes them;\n"
        "      with --internet J:K --pcid ID (join) the player joins with those keys and\n"
        "      carries the online identity ID\n"
        "  with --tdm N (host and join) a team deathmatch with a score limit of N over the\n"
        "      fixture world with team spawn markers: the host's second player falls\n"
        "      dead 2 s after entering (and respawns after his wait); a joining player\n"
        "      with --fire-at S fires one round S seconds after entering, and the host\n"
        "      delivers it to the other player's body; the host ends the mission after\n"
        "      game over and the players leave when it ends. Each side prints deaths,\n"
        "      kill lines, spawns and the game over\n"
        "  with --moves (host and join) the players' bodies are of the player class and\n"
        "      the host relays them; a joining player with --script stands 4 s, then walks,\n"
        "      crouches and jumps (2 s each), and every joining player prints the animation\n"
        "      of each other player's body whenever it changes\n"
        "  with --act (host and join) the players act once in the game: each sends a reload\n"
        "      notice and fires rounds until it has heard its reload and another player's\n"
        "      round come back; the host prints what it took\n"
        "  with --resource FILE (host and join) the resource archive is opened and the\n"
        "      mission's objects are prepared as the game prepares them (their models)\n"
        "  with --mount first|second|watch (join, with --moves and --resource) the player\n"
        "      prints who rides which gun whenever it changes and once more before leaving;\n"
        "      first steps beside the first gun after 4 s and uses it; second waits until\n"
        "      another player rides a gun, steps beside it and asks for it, then forges a\n"
        "      request naming the rider's body and counts the answers; watch only prints\n"
        "      (and says when the joining client's link sweep has ended)\n"
        "  with --heli fly (host) the host steps the mission's helicopters every 16 ms\n"
        "      over flat ground at their placed height; with --heli pilot|forge|watch|\n"
        "      missile|jettison (join, with --moves and --resource) pilot boards the first\n"
        "      helicopter after\n"
        "      3 s, lifts it off and flies it forward, printing where it is each second;\n"
        "      forge waits until another player flies it, asks for its pilot's seat, then\n"
        "      reports it 500 units away as if it flew it; watch prints where the\n"
        "      helicopter is and its rotor's speed and phase each second (every\n"
        "      helicopter player also prints what its draw shows: blades or disc, gear,\n"
        "      wings, the hardpoints with stores and each one's rounds); missile flies\n"
        "      as pilot and, a second after lifting off, fires one heat-seeking missile;\n"
        "      jettison flies as pilot and a second after raising the gear jettisons the\n"
        "      wings; every helicopter player says how many of its parts fly as debris;\n"
        "      every helicopter player prints each round the helicopter launched as it\n"
        "      first sees it (with --heli the game's weapon and ammunition definitions\n"
        "      are read from the resource archive)\n"
        "  with --powerup (host, with --resource and --mission) the host sets up the\n"
        "      mission's power-ups, runs their countdowns and has a player's body that\n"
        "      stands on one take it; with --powerup take|watch (join, with --moves and\n"
        "      --resource) take steps onto the first ammunition can after 3 s and off\n"
        "      again 2 s later; both print each power-up that goes (\"power-up N taken\n"
        "      at S s\") or comes back (\"back at S s\") as the server's states say\n"
        "  with --rows (host and join, without --items and --mission) the fixture world\n"
        "      also holds a door (static 10) and a flag (moving object 900); 2 s after\n"
        "      the last player came in the host opens the door and gives the flag to\n"
        "      player 1's body, then each second a bell sounds and an effect goes off by\n"
        "      the door; player \"ann\" crouches once she is in the game. Each player\n"
        "      prints the door's state, the flag's carrier and every person's stance as\n"
        "      they change (\"door state S\", \"flag carried by person P\", \"person P\n"
        "      crouched\") and the first sound and effect heard (\"heard SC_SOUND ...\")\n"
        "      and leaves once it has seen all five\n"
        "  with --scores (join) the player stays until the game is over, printing every\n"
        "      score list the server sends (\"score list N: player P rank R points Q\" a\n"
        "      record, then \"team T: A B C\" a team row), \"game over: team W wins\"\n"
        "      and, once no new list has come for two seconds, \"final\" and the last one\n"
        "  with --tdm the host prints the game-over statistics it built (\"server statistics: ...\")\n"
        "      and each player those it downloaded (\"our statistics: ...\"), one line a row\n"
        "  mpgame show FILE...\n"
        "      prints the records {u8 id, u16 length, payload} of each file (after its\n"
        "      first byte) as the join's message readers see them\n");
    return 2;
}

struct Options
{
    const char* target = nullptr;
    int port = 0;
    int players = 1;
    int seconds = 60;
    const char* name = "player";
    const char* items = nullptr; // keyed "items.def"; none: the fixture world's
    const char* mission = nullptr;
    const char* forge = nullptr; // fog, fire or watch
    const char* go = nullptr; // the file that starts the forging
    int errlog = 0;
    bool act = false; // send a reload notice and fired rounds once in the game
    int tdm = 0; // a team deathmatch to this score limit
    int fireAt = 0; // seconds after entering: one round (0 none)
    bool moves = false; // player-class bodies, relayed; print the others' animations
    bool script = false; // walk, crouch and jump by script
    const char* resource = nullptr; // the resource archive: models for the mission's objects
    const char* mount = nullptr; // first, second or watch
    const char* heli = nullptr; // host: fly; join: pilot, forge or watch
    const char* powerup = nullptr; // host: "run"; join: take or watch
    bool scores = false; // watch the score lists until game over
    bool rows = false; // a door, a flag and a stance mark to watch
    bool stay = false; // forge: ignore the end order and keep listening
    const char* admin = nullptr; // host: the password players' commands need
    const char* console = nullptr; // join: a console line sent once in the game
    bool internet = false; // an online-service game whose host requires the login
    int joinKey = 0; // join: the server's join key and session key (--internet J:K)
    unsigned sessionKey = 0;
    const char* pcid = nullptr; // join: the player's online identity
    bool events = false; // host: world events (a sound, an effect, a medic mark) to watch
};

static void HeliStepAll(Dcb* mine);
static void RowsHostStep(const DWORD* entered);
static bool SetUpPowerUps();
static void PowerUpHostStep();

static bool ParseInt(const char* text, int low, int high, int* out)
{
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    if (!text[0] || *end || v < low || v > high) return false;
    *out = (int)v;
    return true;
}

static bool ParseOptions(int argc, char** argv, Options* o)
{
    for (int i = 2; i < argc; i++) {
        const char* a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a[0] != '-') {
            o->target = a;
            continue;
        }
        if (strcmp(a, "--errlog") == 0) {
            o->errlog = 1;
            continue;
        }
        if (strcmp(a, "--events") == 0) {
            o->events = true;
            continue;
        }
        if (strcmp(a, "--internet") == 0 && strcmp(argv[1], "host") == 0) {
            o->internet = true;
            continue;
        }
        if (strcmp(a, "--rows") == 0) {
            o->rows = true;
            continue;
        }
        if (strcmp(a, "--act") == 0) {
            o->act = true;
            continue;
        }
        if (strcmp(a, "--moves") == 0) {
            o->moves = true;
            continue;
        }
        if (strcmp(a, "--script") == 0) {
            o->script = true;
            continue;
        }
        if (strcmp(a, "--stay") == 0) {
            o->stay = true;
            continue;
        }
        if (strcmp(a, "--scores") == 0) {
            o->scores = true;
            continue;
        }
        if (!v) return false;
        i++;
        if (strcmp(a, "--port") == 0) {
            if (!ParseInt(v, 0, 65535, &o->port)) return false;
        } else if (strcmp(a, "--players") == 0) {
            if (!ParseInt(v, 1, 50, &o->players)) return false;
        } else if (strcmp(a, "--time") == 0) {
            if (!ParseInt(v, 1, 3600, &o->seconds)) return false;
        } else if (strcmp(a, "--name") == 0) {
            o->name = v;
        } else if (strcmp(a, "--items") == 0) {
            o->items = v;
        } else if (strcmp(a, "--mission") == 0) {
            o->mission = v;
        } else if (strcmp(a, "--admin") == 0) {
            o->admin = v;
        } else if (strcmp(a, "--console") == 0) {
            o->console = v;
        } else if (strcmp(a, "--pcid") == 0) {
            if (!v[0] || strlen(v) > 16) return false;
            o->pcid = v;
        } else if (strcmp(a, "--internet") == 0) {
            // The keys a player takes from the server's listing.
            char* end = nullptr;
            const long join = strtol(v, &end, 10);
            if (end == v || *end != ':' || join < 1000 || join > 9999) return false;
            const char* key = end + 1;
            const unsigned long session = strtoul(key, &end, 10);
            if (!key[0] || *end) return false;
            o->internet = true;
            o->joinKey = (int)join;
            o->sessionKey = (unsigned)session;
        } else if (strcmp(a, "--forge") == 0) {
            if (strcmp(v, "fog") && strcmp(v, "fire") && strcmp(v, "watch")) return false;
            o->forge = v;
        } else if (strcmp(a, "--tdm") == 0) {
            if (!ParseInt(v, 1, 1000, &o->tdm)) return false;
        } else if (strcmp(a, "--fire-at") == 0) {
            if (!ParseInt(v, 1, 600, &o->fireAt)) return false;
        } else if (strcmp(a, "--go") == 0) {
            o->go = v;
        } else if (strcmp(a, "--resource") == 0) {
            o->resource = v;
        } else if (strcmp(a, "--heli") == 0) {
            if (strcmp(v, "fly") && strcmp(v, "pilot") && strcmp(v, "forge") && strcmp(v, "watch")
                && strcmp(v, "missile") && strcmp(v, "jettison"))
                return false;
            o->heli = v;
        } else if (strcmp(a, "--powerup") == 0) {
            if (strcmp(v, "run") && strcmp(v, "take") && strcmp(v, "watch")) return false;
            o->powerup = v;
        } else if (strcmp(a, "--mount") == 0) {
            if (strcmp(v, "first") && strcmp(v, "second") && strcmp(v, "watch")) return false;
            o->mount = v;
        } else {
            return false;
        }
    }
    return true;
}

static bool Expired(DWORD deadline)
{
    return (int32_t)(timeGetTime() - deadline) >= 0;
}

// The item definitions of the fixture world, the same on both sides: statics
// 100 to 109, the moving item 6006, markers 6000 to 6011 (6006 is the moving
// item's) and the person 1.
static int AddFixtureDefs()
{
    int32_t statics[10], markers[12];
    for (int32_t i = 0; i < 10; i++)
        statics[i] = 100 + i;
    for (int32_t i = 0; i < 12; i++)
        markers[i] = 6000 + i;
    const int32_t moving = 6006, person = 1, teamMarkers[2] = { 6096, 6097 };
    return mem_CreateMain() == 0 && xfer_AddItemDefs(statics, 10, ITEM_OBJECT, 0) == 0
        && xfer_AddItemDefs(&moving, 1, ITEM_VEHICLE, 0) == 0
        && xfer_AddItemDefs(markers, 12, ITEM_MARKER, 0) == 0
        && xfer_AddItemDefs(teamMarkers, 2, ITEM_MARKER, 0) == 0
        && xfer_AddItemDefs(&person, 1, ITEM_PERSON, ITEMA_AIDATA) == 0;
}

// The --rows world's door (one door, opening in 16 ticks) and flag.
enum { ROWS_DOOR_ITEM = 110, ROWS_DOOR_STATIC = 10, ROWS_FLAG_ITEM = 4091, ROWS_FLAG_MOVING = 900 };
static int AddRowsDefs()
{
    const int32_t door = ROWS_DOOR_ITEM, flag = ROWS_FLAG_ITEM;
    if (xfer_AddItemDefs(&door, 1, ITEM_OBJECT, ITEMA_DOOR) != 0
        || xfer_AddItemDefs(&flag, 1, ITEM_VEHICLE, 0) != 0)
        return 0;
    ItemDef* d = &ItemDefs[item_IndexById(ROWS_DOOR_ITEM)];
    d->class_params[0] = 1;
    d->class_params[3] = 0x1000;
    return 1;
}

// The item the players' bodies are made of.
static int32_t s_bodyItem = 1;

// The item definitions of the game: the keyed file when given, else the
// fixture world's. false when they cannot be had.
static bool LoadDefs(const Options& o)
{
    if (!o.items) return AddFixtureDefs() && (!o.rows || AddRowsDefs());
    std::string path = tool_GamePath(o.items);
    if (path.empty() || !tool_CreateHeaps(16u << 20, 2u << 20, 1u << 20)) return false;
    item_LoadDefs(path.c_str(), DEFKEY_ITEMS);
    item_BindAll();
    s_bodyItem = 0;
    // A moving player's body reports its own state: the player class.
    for (int32_t i = 1; o.moves && i < ItemDefCount && !s_bodyItem; i++)
        if (ItemDefs[i].kind == ITEM_PERSON && ItemDefs[i].netstate_handler == objstate_Player)
            s_bodyItem = ItemDefs[i].id;
    for (int32_t i = 1; i < ItemDefCount && !s_bodyItem; i++)
        if (ItemDefs[i].kind == ITEM_PERSON) s_bodyItem = ItemDefs[i].id;
    return s_bodyItem != 0;
}

// The resource archive, where the game finds its models: opened into the
// archive slot the game gives it. false when it cannot be opened.
static bool OpenResource(const Options& o)
{
    if (!o.resource) return true;
    std::string path = tool_GamePath(o.resource);
    PffArchive* a = path.empty() ? nullptr : pff_Open(path.c_str());
    if (!a) return false;
    file_SetArchiveSlot(1, a);
    // The helicopter's weapons fire the game's own rounds on every machine.
    if (o.heli
        && (ammo_LoadDefs("ammo.def", DEFKEY_AMMO) != 0 || wpn_LoadDefs("weapon.def", DEFKEY_WEAPON) != 0))
        return false;
    return true;
}

// The fixture world every player receives: statics, moving objects, people,
// markers and group data.
static void BuildWorld()
{
    xfer_Clear();
    for (int i = 0; i < 10; i++) {
        WireStatic s = {};
        s.itemId = (int16_t)(100 + i);
        s.x = i << 16;
        xfer_PutStatic(i, &s);
    }
    for (int i = 0; i < 20; i++) {
        WireMoving m = {};
        m.itemId = 6006;
        m.x = i << 16;
        xfer_PutMoving(i * 37, &m, 0);
    }
    for (int i = 0; i < 12; i++) {
        WireMarker m = {};
        m.itemId = (int16_t)(6000 + i);
        xfer_PutMarker(i, &m);
    }
    std::vector<uint8_t> group(700);
    for (size_t i = 0; i < group.size(); i++)
        group[i] = (uint8_t)i;
    xfer_SetGroupData(group.data(), (int32_t)group.size());
    uint8_t header[MISSION_HEADER_BYTES];
    for (int i = 0; i < MISSION_HEADER_BYTES; i++)
        header[i] = (uint8_t)(i * 7);
    xfer_SetMissionHeader(header);
    str_Copy(MissionFileName, sizeof MissionFileName, "fixture.bms");
}

// ---- acting players ------------------------------------------------------------
// Both sides of an acting game carry the same small ammunition table: the
// rounds the players fire are of its first definitions.
static AmmoDef s_ammo[2];
static void UseActionAmmo()
{
    for (AmmoDef& d : s_ammo) {
        d = AmmoDef {};
        d.max_age = 30;
    }
    AmmoDefs = s_ammo;
    AmmoDefCount = 2;
}

// A copy of a handler table with two rows taken over by taps that print
// what arrived and then run the game's handler.
static MessageHandlerEntry s_serverTaps[SERVER_CATALOGUE_ROWS + 1];
static MessageHandlerEntry s_clientTaps[CLIENT_CATALOGUE_ROWS + 1];
static MsgHandlerFn s_gameHandler[2][256];
static int s_heardReload, s_heardRound;

static void ServerTap(void* user, const uint8_t* p, int32_t n, uint8_t id)
{
    const PlayerSlot* slot = (const PlayerSlot*)user;
    char text[512];
    wire_DescribeAction(0, id, p, n, text, sizeof text);
    printf("player %d: %s %s\n", slot ? (int)slot->playerNumber : -1, wire_ActionName(0, id), text);
    s_gameHandler[0][id](user, p, n);
}
static void ServerTapRound(void* user, const uint8_t* p, int32_t n)
{
    ServerTap(user, p, n, CS_ROUND_FIRED);
}
static void ServerTapReload(void* user, const uint8_t* p, int32_t n)
{
    ServerTap(user, p, n, CS_RELOAD);
}

static void ClientTap(void* user, const uint8_t* p, int32_t n, uint8_t id)
{
    char text[512];
    wire_DescribeAction(1, id, p, n, text, sizeof text);
    printf("heard %s %s\n", wire_ActionName(1, id), text);
    s_gameHandler[1][id](user, p, n);
}
static void ClientTapRound(void* user, const uint8_t* p, int32_t n)
{
    // Another player's round: a relayed round never names the hearer's body.
    RoundFiredMsg m;
    if (wire_ReadRoundFired(p, n, &m) == 0 && m.shooterLink != (uint16_t)(Client.playerNumber + 1))
        s_heardRound++;
    ClientTap(user, p, n, SC_ROUND_FIRED);
}
static void ClientTapReload(void* user, const uint8_t* p, int32_t n)
{
    ReloadMsg m;
    if (wire_ReadReload(p, n, &m) == 0 && m.person == (uint16_t)Client.playerNumber) s_heardReload++;
    ClientTap(user, p, n, SC_RELOAD);
}

// The rows' world events: each first one heard is printed and counted.
static int s_rowsSounds, s_rowsEffects;
static void ClientTapSound(void* user, const uint8_t* p, int32_t n)
{
    if (!s_rowsSounds++) ClientTap(user, p, n, SC_SOUND);
    else s_gameHandler[1][SC_SOUND](user, p, n);
}
static void ClientTapEffect(void* user, const uint8_t* p, int32_t n)
{
    if (!s_rowsEffects++) ClientTap(user, p, n, SC_EFFECT);
    else s_gameHandler[1][SC_EFFECT](user, p, n);
}

static const MessageHandlerEntry* TapTable(const MessageHandlerEntry* table, MessageHandlerEntry* copy,
    int32_t rows, int side, const uint8_t ids[2], const MsgHandlerFn taps[2])
{
    for (int32_t i = 0; i <= rows; i++) {
        copy[i] = table[i];
        if (!table[i].context) break;
        for (int k = 0; k < 2; k++)
            if (table[i].id == ids[k]) {
                s_gameHandler[side][ids[k]] = table[i].handler;
                copy[i].handler = taps[k];
            }
    }
    return copy;
}

// ---- a team deathmatch ------------------------------------------------------------
// The fixture world has no ground for rounds to fly over: the host hands each
// round a player fires to the other player's body, through the damage rules.
static bool s_tdm;
static PlayerSlot* OtherPlayer(const PlayerSlot* slot)
{
    PlayerTable* t = ServerPlayerTable;
    for (int32_t i = 1; t && i < t->count; i++) {
        PlayerSlot* s = &t->slots[i];
        if (s != slot && s->inUse && s->state == SLOT_IN_GAME && s->object) return s;
    }
    return nullptr;
}
static void ServerTapTdmRound(void* user, const uint8_t* p, int32_t n)
{
    s_gameHandler[0][CS_ROUND_FIRED](user, p, n);
    PlayerSlot* from = (PlayerSlot*)user;
    PlayerSlot* to = OtherPlayer(from);
    Dcb* made = nullptr;
    for (int32_t i = 0; i < ROUND_TABLE; i++)
        if (round_IsLive(&round_GetPool()[i])) made = &round_GetPool()[i];
    if (!made || !to) return;
    RoundTrace trace = {};
    round_DamageObject(made, to->object, &trace);
    round_Free(made);
    printf("round of player %d hit player %d: %d hit points left\n", (int)from->playerNumber,
        (int)to->playerNumber, (int)to->object->hit_points);
}

static void TdmWorld(int limit)
{
    s_tdm = true;
    ServerGameType = GT_TDM;
    GameSettings.max_kills = limit;
    GameSettings.timeout = 3;
    GameSettings.deathmes = 1;
    // The team spawn markers, one each side of the origin: the first ones
    // (6096, 6097) and the fixture's second ones (6003, 6004) moved beside them.
    for (int i = 0; i < 2; i++) {
        WireMarker m = {};
        m.itemId = (int16_t)(6096 + i);
        m.x = (i == 0 ? -30 : 30) << 16;
        m.team = (uint8_t)(i + 1);
        xfer_PutMarker(12 + i, &m);
        m.itemId = (int16_t)(6003 + i);
        xfer_PutMarker(3 + i, &m);
    }
    for (AmmoDef& d : s_ammo)
        d.impact_damage = d.impact_AI_damage = 500;
    // The built-in score rules count the kills.
    static ScoreRulesBlock rules[GAME_TYPES];
    score_SetDefaults(rules);
    ScoreRules = rules;
    // The players' bodies can be hurt.
    const int32_t body = item_IndexById(s_bodyItem);
    if (body > 0) ItemDefs[body].hp = 100;
    rules_MissionStart();
}

static int Host(const Options& o)
{
    cfgfile_SetDefaults();
    GameSettings.maxplayers = o.players + 1 > 50 ? 50 : o.players + 1;
    GameSettings.dedicated = 1;
    NetGame = 1;
    LocalServer = 1;
    ServerHasPlayer = 0;
    LoopOwnPlayerId = 0;
    ServerState.connectionType = o.internet ? 1 : 2;
    GameSettings.hostrequireszephyrnetlogin = o.internet ? 1 : 0;
    if (dcb_AllocPools() != 0) return tool_Fail(kTool, "no memory for the world");
    if (!LoadDefs(o)) return tool_Fail(kTool, "no item definitions with a person");
    if (!OpenResource(o)) return tool_Fail(kTool, std::string("cannot open ") + o.resource);
    if (!o.mission) {
        BuildWorld();
        if (o.rows) {
            WireStatic d = {};
            d.itemId = ROWS_DOOR_ITEM;
            d.x = 20 << 16;
            xfer_PutStatic(ROWS_DOOR_STATIC, &d);
            WireMoving f = {};
            f.itemId = ROWS_FLAG_ITEM;
            f.x = 25 << 16;
            xfer_PutMoving(ROWS_FLAG_MOVING, &f, 0);
            // As the game's start-up: a door that moves here moves everywhere.
            WorldHook.sendObjectPartState = server_SendObjectPartState;
        }
    } else {
        xfer_Clear();
        std::string path = tool_GamePath(o.mission);
        if (path.empty() || world_ReadBms(path.c_str(), 1) != 1)
            return tool_Fail(kTool, std::string("cannot read ") + o.mission);
        const char* base = strrchr(o.mission, '/');
        str_Copy(MissionFileName, sizeof MissionFileName, base ? base + 1 : o.mission);
        // The placed objects get their models as in the game's mission start.
        if (o.resource) game_PrepareMissionObjects(0);
    }
    if (o.powerup && !SetUpPowerUps()) return tool_Fail(kTool, "cannot read powerup.def");
    if (net_SelectProvider(NET_PROVIDER_INTERNET) != 0)
        return tool_Fail(kTool, "the network library did not start");
    net_SetServerBinding(1);
    net_SetCompression(1);
    net_SetPorts((uint16_t)o.port, (uint16_t)o.port);
    if (net_InitConnection("") != 0) {
        net_Shutdown();
        return tool_Fail(kTool, "cannot open a socket on port " + std::to_string(o.port));
    }
    uint16_t bound = 0;
    net_GetBoundPort(&bound);
    if (net_HostSession("mpgame", "", GameSettings.maxplayers, 0, 0, 0, 0) != 0
        || net_CreatePlayer("host", 1, nullptr, 0) != 0) {
        net_Shutdown();
        return tool_Fail(kTool, "cannot host the session");
    }
    if (o.act || o.tdm) {
        UseActionAmmo();
        const uint8_t ids[2] = { CS_ROUND_FIRED, CS_RELOAD };
        const MsgHandlerFn taps[2] = { o.tdm ? ServerTapTdmRound : ServerTapRound, ServerTapReload };
        ServerMessageTable = TapTable(ServerCatalogue, s_serverTaps, SERVER_CATALOGUE_ROWS, 0, ids, taps);
    }
    server_Init();
    if (o.admin && srvcon_SetPassword(o.admin) != 0) return tool_Fail(kTool, "the admin password is too long");
    // The mission runs: rounds may be fired, of plain ammunition kinds.
    if (!o.act && !o.tdm && !o.heli) UseActionAmmo();
    if (o.tdm) TdmWorld(o.tdm);
    if (o.moves && !o.tdm) rules_MissionStart();
    server_SetGameState(3);
    ErrLogEnabled = o.errlog;
    mp_UseNetwork(1);
    printf("hosting on port %u for %d players\n", (unsigned)bound, o.players);
    // What the online listing would publish: a player needs both keys.
    if (o.internet)
        printf("join key %d, session key %u\n", (int)ServerState.joinKey, (unsigned)ServerState.sessionKeys[0]);
    DWORD deadline = timeGetTime() + (DWORD)o.seconds * 1000u;
    DWORD next = timeGetTime();
    uint8_t played[PLAYER_SLOTS] = {};
    uint8_t dead[PLAYER_SLOTS] = {}, fell[PLAYER_SLOTS] = {};
    DWORD entered[PLAYER_SLOTS] = {};
    bool overTold = false;
    int playedCount = 0;
    bool served = false;
    while (!Expired(deadline) && !served) {
        net_ServiceTick();
        if (!Expired(next)) {
            Sleep(1);
            continue;
        }
        next += 16;
        PlayerTable* t = ServerPlayerTable;
        int busy = 0;
        for (int32_t i = 1; t && i < t->count; i++) {
            PlayerSlot* s = &t->slots[i];
            if (!s->inUse) {
                played[i] = 0;
                continue;
            }
            busy++;
            // The mission gives each player a body: person (player number)
            // when that slot is free, else the first free one, so that the
            // mission's own people keep theirs.
            int32_t free = OItems[i].type_index == 0 ? i : 0;
            while (!s->object && free < DCB_OITEMS && OItems[free].type_index != 0)
                free++;
            if (!s->object && free < DCB_OITEMS) {
                s->object = &OItems[free];
                WirePerson p = {};
                p.kind = ITEM_PERSON;
                p.itemId = (uint16_t)s_bodyItem;
                p.playerId = s->netPlayerId;
                p.ownerSlot = (uint8_t)s->playerNumber;
                str_Copy(p.name, sizeof p.name, s->name);
                xfer_PutPerson(free, &p);
                // An acting player's body is alive: the server takes its
                // actions only from a living body.
                if ((o.act || o.tdm || o.moves) && OItems[free].hit_points <= 0)
                    OItems[free].hit_points = 100;
                if (o.moves) OItems[free].flags |= DCB_PLAYER_BODY;
                // A team game: the first player plays for team 1, the others for team 2.
                if (o.tdm) {
                    s->team = (uint8_t)(i == 1 ? 1 : 2);
                    OItems[free].flags |= DCB_PLAYER_BODY;
                }
                OItems[free].team = s->team;
            }
            if (s->state == SLOT_IN_GAME && !played[i]) {
                // Players' names are shown as text, never as terminal commands.
                char name[sizeof s->name];
                str_Printable(name, sizeof name, s->name);
                played[i] = 1;
                playedCount++;
                entered[i] = timeGetTime();
                dead[i] = fell[i] = 0;
                if (o.tdm)
                    printf("player %d (%s) is in the game on team %d at %d %d\n", (int)i, name,
                        (int)s->team, s->object->place.x >> 16, s->object->place.y >> 16);
                else
                    printf("player %d (%s) is in the game\n", (int)i, name);
            }
            if (o.tdm && s->object && played[i]) {
                Dcb* b = s->object;
                // The second player falls once, with nobody to blame.
                if (i == 2 && !fell[i] && timeGetTime() - entered[i] > 2000) {
                    fell[i] = 1;
                    b->damage_source = nullptr;
                    b->hit_points = 0;
                    printf("player %d falls\n", (int)i);
                }
                const bool deadNow = (b->flags & DCB_NOT_ALIVE) != 0;
                if (deadNow && !dead[i])
                    printf("player %d died: respawn wait %d s\n", (int)i, (int)s->respawnWait);
                if (!deadNow && dead[i])
                    printf("player %d respawned at %d %d\n", (int)i, b->place.x >> 16, b->place.y >> 16);
                dead[i] = deadNow ? 1 : 0;
            }
        }
        if (o.heli) HeliStepAll(nullptr);
        if (o.powerup) PowerUpHostStep();
        srvcon_PollInput();
        if (o.rows) RowsHostStep(playedCount >= o.players ? entered : nullptr);
        server_Update();
        if (ServerState.gameOver && !overTold) {
            overTold = true;
            printf("game over at frame %u: team %d wins\n", (unsigned)ServerState.frame,
                (int)ServerState.winner);
            int32_t size = 0;
            const uint8_t* bytes = server_GameOverStatsBytes(&size);
            static EndGameStats built;
            if (bytes && gostats_Read(bytes, size, &built) == 0)
                PrintGameOverStats("server", built);
            else
                printf("server statistics: none\n");
        }
        if (ServerState.missionEndCode != 0) {
            printf("mission ends at frame %u\n", (unsigned)ServerState.frame);
            ServerState.missionEndCode = 0;
            server_EndMission();
        }
        if (playedCount >= o.players && busy == 0) served = true;
    }
    int inUse = 0;
    for (int32_t i = 1; ServerPlayerTable && i < ServerPlayerTable->count; i++)
        inUse += ServerPlayerTable->slots[i].inUse;
    printf("%s: %d played, %d slots still taken\n", served ? "served" : "time is up", playedCount, inUse);
    // As the game at its end with the error log on: the punt log.
    if (o.errlog) server_WritePuntLog();
    mp_UseNetwork(0);
    server_Shutdown();
    net_CloseSession();
    net_Shutdown();
    dcb_FreePools();
    return served ? 0 : 1;
}

// The people placed in the world (the pool's used count is only its high
// mark: it keeps places that were emptied).
static int PeopleInWorld()
{
    int n = 0;
    for (int32_t i = 0; i < DCB_OITEMS; i++)
        n += xfer_PersonInUse(i);
    return n;
}

// The client's catalogue as the tool plays it. Joined to a server of a
// mission file, the tool has not loaded the mission's environment: its
// environment reports (the answer to each ping list) would be wrong and get
// it kicked, so it sends none.
static bool s_noEnvironmentReports;
static void NoEnvironmentReport(void*, const uint8_t*, int32_t) {}
static const MessageHandlerEntry* ToolCatalogue()
{
    static MessageHandlerEntry table[CLIENT_CATALOGUE_ROWS + 1];
    int32_t n = 0;
    for (; ClientCatalogue[n].context && n < CLIENT_CATALOGUE_ROWS; n++) {
        table[n] = ClientCatalogue[n];
        if (table[n].id == SC_PING_LIST && s_noEnvironmentReports) table[n].handler = NoEnvironmentReport;
    }
    table[n] = {};
    return table;
}

static DWORD s_deadline;
static void JoinPump()
{
    net_ServiceTick();
    Sleep(1);
}
static int32_t JoinKey()
{
    return Expired(s_deadline) ? KEY_ESCAPE : 0;
}

// ---- forge ------------------------------------------------------------------------
// A player that joins like any other, then sends what an honest client never
// would; what the server sends back is printed.

static int s_roundsSeen, s_reloadsSeen;

static void SeeRound(void* user, const uint8_t* p, int32_t n)
{
    RoundFiredMsg m;
    if (wire_ReadRoundFired(p, n, &m) == 0) {
        s_roundsSeen++;
        printf("round fired by object link %u\n", (unsigned)m.shooterLink);
    }
    client_OnRoundFired(user, p, n);
}

static void SeeReload(void* user, const uint8_t* p, int32_t n)
{
    s_reloadsSeen++;
    printf("reload of %d bytes\n", (int)n);
    client_OnReload(user, p, n);
}

static void SeeText(void* user, const uint8_t* p, int32_t n)
{
    if (n >= 1) {
        // The server's texts carry players' names: printed as text.
        char text[256];
        str_PrintableN(text, sizeof text, (const char*)p + 1, strnlen((const char*)p + 1, (size_t)(n - 1)));
        printf("text %d: %s\n", (int)p[0], text);
    }
    client_OnText(user, p, n);
}

static void SeeEndOrder(void* user, const uint8_t* p, int32_t n)
{
    printf("end order %d\n", n > 0 ? (int)p[0] : -1);
    client_OnEndOrder(user, p, n);
}

// The client's handler table with the rows we watch wrapped.
static void WatchMessages()
{
    static MessageHandlerEntry table[128];
    int32_t n = 0;
    for (const MessageHandlerEntry* rows = ToolCatalogue(); rows[n].context && n < 127; n++) {
        table[n] = rows[n];
        if (table[n].id == SC_ROUND_FIRED) table[n].handler = SeeRound;
        if (table[n].id == SC_RELOAD) table[n].handler = SeeReload;
        if (table[n].id == SC_END_ORDER) table[n].handler = SeeEndOrder;
        if (table[n].id == SC_TEXT) table[n].handler = SeeText;
    }
    table[n] = {};
    msg_BuildHandlerIndex(&Client.index, &Client.indexCount, table);
}

static void SendRound(int32_t shooter, int32_t own)
{
    WirePerson me = {};
    xfer_GetPerson(own, &me);
    RoundReportMsg m = {};
    m.syncCounter = Client.syncCounter;
    m.shooter = (uint16_t)shooter;
    m.fireFlags = FIRE_DIRECT;
    m.id = 1;
    m.roundId = 7;
    m.x = me.x + 32768;
    m.y = me.y;
    m.z = me.z;
    m.target = -1;
    uint8_t buf[64];
    int32_t len = wire_WriteRoundReport(&m, buf, sizeof buf);
    client_SendToServer(CS_ROUND_FIRED, MSGD_RESEND, 16, buf, len);
}

static int s_sessionGone;
static void SessionGone()
{
    s_sessionGone = 1;
}

static void Forge(const Options& o)
{
    net_SetNotices(nullptr, nullptr, SessionGone, SessionGone, nullptr);
    const int32_t own = Client.playerNumber, other = own == 1 ? 2 : 1;
    bool sent = !strcmp(o.forge, "watch");
    DWORD ordered = 0, lastPacket = 0;
    uint32_t packets = Client.channel.traffic.packetsReceived;
    while (!Expired(s_deadline) && (!ClientEndOrder || o.stay)) {
        JoinPump();
        client_Update();
        Sleep(15);
        if (ClientEndOrder && !ordered) ordered = timeGetTime();
        if (Client.channel.traffic.packetsReceived != packets) {
            packets = Client.channel.traffic.packetsReceived;
            lastPacket = timeGetTime();
        }
        if (sent || (o.go && access(o.go, F_OK) != 0)) continue;
        sent = true;
        if (!strcmp(o.forge, "fog")) {
            uint32_t v[ENV_REPORT_VALUES];
            server_EnvironmentValues(v);
            v[4] ^= 1; // the fog type
            uint8_t b[4 * (2 + ENV_REPORT_VALUES)];
            int32_t len = client_BuildEnvironmentReport(1000, 0, v, b, sizeof b);
            client_SendToServer(CS_ENVIRONMENT_REPORT, 0, 0, b, len);
            printf("sent a wrong fog value\n");
        } else {
            SendRound(own, own);
            SendRound(other, own);
            ReloadMsg r = {};
            r.person = (uint16_t)other;
            r.slot = 0;
            uint8_t buf[16];
            int32_t len = wire_WriteReload(&r, buf, sizeof buf);
            client_SendToServer(CS_RELOAD, MSGD_RELIABLE | MSGD_RESEND, -1, buf, len);
            printf("fired as %d, forged a round and a reload as %d\n", (int)own, (int)other);
        }
    }
    printf("seen: %d rounds, %d reloads, end order %d\n", s_roundsSeen, s_reloadsSeen, (int)ClientEndOrder);
    if (o.stay && ordered)
        printf("after the end order: packets for %ld ms, session ended by the server: %s\n",
            lastPacket > ordered ? (long)(lastPacket - ordered) : 0L, s_sessionGone ? "yes" : "no");
}

// join --stay: the player stays in the game until the time is up, the
// server orders him out or the session ends, so that an operator has a
// player to list, kick or ban; which of them ended it is printed.
static void Stay()
{
    net_SetNotices(nullptr, nullptr, SessionGone, SessionGone, nullptr);
    while (!Expired(s_deadline) && !ClientEndOrder && !s_sessionGone) {
        JoinPump();
        client_Update();
        Sleep(15);
    }
    if (ClientEndOrder)
        printf("ordered out: end order %d\n", (int)ClientEndOrder);
    else
        printf(s_sessionGone ? "the session ended\n" : "stayed until the time was up\n");
}

// In the game: a reload notice for the player's own body, then a round
// every half second from it, until the reload came back and another
// player's round was heard, and two seconds more (so the others hear ours).
static bool Act()
{
    Dcb* body = dcb_ByNetIndex(Client.playerNumber);
    if (!body || !body->type_index) {
        printf("no body to act with\n");
        return false;
    }
    client_SendReloadNotice(Client.playerNumber, 5);
    DWORD heardAll = 0;
    int frame = 0;
    while (!Expired(s_deadline)) {
        JoinPump();
        client_Update();
        Sleep(15);
        if (frame++ % 31 == 30) {
            Orient launch = body->place;
            launch.z += 1 << 16;
            client_ReportRoundFired(&launch, body, nullptr, ROUNDREP_AMMO, 1, 0, nullptr);
        }
        if (s_heardReload && s_heardRound && !heardAll) heardAll = timeGetTime() + 2000;
        if (heardAll && Expired(heardAll)) break;
    }
    printf("acted: reload heard %d, rounds of others heard %d\n", s_heardReload, s_heardRound);
    return s_heardReload > 0 && s_heardRound > 0;
}

// ---- a team deathmatch, the player's side ------------------------------------------
static int s_ownDead, s_gameOverTeam = -1, s_missionEnded;
static MessageHandlerEntry s_tdmTable[CLIENT_CATALOGUE_ROWS + 1];
static MsgHandlerFn s_tdmGame[256];

static void PersonName(int32_t index, char* out, size_t cap)
{
    WirePerson p = {};
    if (index >= 0 && index < DCB_OITEMS && xfer_GetPerson(index, &p) && p.name[0])
        str_Printable(out, cap, p.name);
    else
        str_Format(out, cap, "#%d", (int)index);
}

static void TdmTap(void* user, const uint8_t* p, int32_t n, uint8_t id)
{
    if (id == SC_OBJECT_DEATH && n >= 4 && ClientLocalObject
        && le_U16(p) == dcb_NetIndex(ClientLocalObject)) {
        s_ownDead = 1;
        printf("we died\n");
    } else if (id == SC_SPAWN_PERSON) {
        // The game's own handler brings the body back; what it did shows
        // on our body afterwards.
        s_tdmGame[id](user, p, n);
        SpawnPersonMsg m;
        const Dcb* body = ClientLocalObject;
        if (scobj_ReadSpawnPerson(p, n, &m) == 0 && body && m.person == dcb_NetIndex(body)
            && !(body->flags & DCB_NOT_ALIVE) && body->hit_points > 0) {
            s_ownDead = 0;
            printf("we respawned at %d %d\n", body->place.x >> 16, body->place.y >> 16);
        }
        return;
    } else if (id == SC_EVENT_MESSAGE) {
        EventMessage e;
        if (cltext_ReadEventMessage(p, n, &e) == 0) {
            const int32_t first = e.sender == 255 ? -1 : e.sender;
            const int32_t second = e.target == 255 ? -1 : e.target;
            char a[32], b[32];
            PersonName(first, a, sizeof a);
            PersonName(second, b, sizeof b);
            printf("kill line %d: person %d (%s), person %d (%s)\n", (int)e.kind, (int)first,
                first >= 0 ? a : "-", (int)second, second >= 0 ? b : "-");
        }
    } else if (id == SC_GAME_OVER && n >= 1) {
        s_gameOverTeam = p[0];
        printf("game over: team %d wins\n", (int)p[0]);
    } else if (id == SC_MISSION_END) {
        s_missionEnded = 1;
        printf("the mission ended\n");
    }
    s_tdmGame[id](user, p, n);
}
#define TDM_TAP(ID)                                                                                          \
    static void TdmTap##ID(void* user, const uint8_t* p, int32_t n)                                          \
    {                                                                                                        \
        TdmTap(user, p, n, ID);                                                                              \
    }
TDM_TAP(SC_OBJECT_DEATH)
TDM_TAP(SC_SPAWN_PERSON)
TDM_TAP(SC_EVENT_MESSAGE)
TDM_TAP(SC_GAME_OVER)
TDM_TAP(SC_MISSION_END)
#undef TDM_TAP

static void WatchTdm()
{
    const uint8_t ids[5]
        = { SC_OBJECT_DEATH, SC_SPAWN_PERSON, SC_EVENT_MESSAGE, SC_GAME_OVER, SC_MISSION_END };
    const MsgHandlerFn taps[5] = { TdmTapSC_OBJECT_DEATH, TdmTapSC_SPAWN_PERSON, TdmTapSC_EVENT_MESSAGE,
        TdmTapSC_GAME_OVER, TdmTapSC_MISSION_END };
    int32_t n = 0;
    for (const MessageHandlerEntry* rows = ToolCatalogue(); rows[n].context && n < CLIENT_CATALOGUE_ROWS; n++) {
        s_tdmTable[n] = rows[n];
        for (int k = 0; k < 5; k++)
            if (s_tdmTable[n].id == ids[k]) {
                s_tdmGame[ids[k]] = s_tdmTable[n].handler;
                s_tdmTable[n].handler = taps[k];
            }
    }
    s_tdmTable[n] = {};
    msg_BuildHandlerIndex(&Client.index, &Client.indexCount, s_tdmTable);
}

// ---- the score lists, the player's side -------------------------------------------
static MessageHandlerEntry s_scoreTable[CLIENT_CATALOGUE_ROWS + 1];
static MsgHandlerFn s_scoreList, s_scoreGameOver;
static ScoreListMsg s_lastScores;
static int s_scoreLists, s_scoreOver = -1;
static DWORD s_lastScoreTime;

static void PrintScores(const char* what, const ScoreListMsg& m)
{
    printf("%s %d records, kind %u\n", what, (int)m.count, (unsigned)m.kind);
    for (int32_t i = 0; i < m.count && i < SCORE_RECORDS_MAX; i++)
        printf("%s %d: player %u rank %d points %d\n", what, (int)i, (unsigned)m.records[i].player,
            (int)m.records[i].score, (int)m.records[i].score2);
    for (int32_t i = 0; i < m.teamRows && i < CLIENT_TEAM_ROWS; i++)
        printf("%s team %d: %d %d %u\n", what, (int)(i + 1), (int)m.team[i].valueA, (int)m.team[i].valueB,
            (unsigned)m.team[i].valueC);
}

static void ScoreListTap(void* user, const uint8_t* p, int32_t n)
{
    static ScoreListMsg m;
    if (clstatus_ReadScoreList(p, n, &m) == 0) {
        char what[32];
        str_Format(what, sizeof what, "score list %d", ++s_scoreLists);
        PrintScores(what, m);
        // An empty list (nobody in the game any more) keeps the last one.
        if (m.count > 0) {
            s_lastScores = m;
            s_lastScoreTime = timeGetTime();
        }
    }
    if (s_scoreList) s_scoreList(user, p, n);
}

static void ScoreGameOverTap(void* user, const uint8_t* p, int32_t n)
{
    if (n >= 1 && s_scoreOver < 0) {
        s_scoreOver = p[0];
        printf("game over: team %d wins\n", (int)p[0]);
    }
    if (s_scoreGameOver) s_scoreGameOver(user, p, n);
}

static void WatchScores()
{
    int32_t n = 0;
    for (const MessageHandlerEntry* rows = ToolCatalogue(); rows[n].context && n < CLIENT_CATALOGUE_ROWS; n++) {
        s_scoreTable[n] = rows[n];
        if (s_scoreTable[n].id == SC_SCORE_LIST) {
            s_scoreList = s_scoreTable[n].handler;
            s_scoreTable[n].handler = ScoreListTap;
        } else if (s_scoreTable[n].id == SC_GAME_OVER) {
            s_scoreGameOver = s_scoreTable[n].handler;
            s_scoreTable[n].handler = ScoreGameOverTap;
        }
    }
    s_scoreTable[n] = {};
    msg_BuildHandlerIndex(&Client.index, &Client.indexCount, s_scoreTable);
}

// Stays in the game until it is over and no list has come for two seconds;
// then the last list is the final one. false when the game did not end.
static bool WaitForFinalScores()
{
    while (!Expired(s_deadline)) {
        JoinPump();
        client_Update();
        Sleep(15);
        if (s_scoreOver >= 0 && timeGetTime() - s_lastScoreTime > 2000) {
            PrintScores("final", s_lastScores);
            return true;
        }
    }
    printf("no game over came\n");
    return false;
}

// Plays until the mission ends: one round at the chosen second, and a
// respawn request every second while dead.
static bool PlayTdm(const Options& o)
{
    const DWORD start = timeGetTime();
    DWORD nextRequest = 0;
    bool fired = false, statsTold = false;
    ClientStatsFileOption = 0; // no statistics file in the working folder
    while (!Expired(s_deadline) && !s_missionEnded) {
        JoinPump();
        client_Update();
        Sleep(15);
        const DWORD now = timeGetTime();
        // The spawn messages placed our body and made it ours.
        Dcb* body = ClientLocalObject;
        if (o.fireAt && !fired && now - start >= (DWORD)o.fireAt * 1000u && body && body->type_index) {
            fired = true;
            Orient launch = body->place;
            launch.z += 1 << 16;
            client_ReportRoundFired(&launch, body, nullptr, ROUNDREP_AMMO, 1, 0, nullptr);
            printf("fired\n");
        }
        if (ClientEndGame.ready && !statsTold) {
            statsTold = true;
            PrintGameOverStats("our", ClientEndGame);
        }
        if (s_ownDead && s_gameOverTeam < 0 && (int32_t)(now - nextRequest) >= 0) {
            uint8_t req[2] = { 0, 0 };
            client_SendToServer(CS_RESPAWN_REQUEST, MSGD_RELIABLE | MSGD_RESEND, -1, req, 2);
            nextRequest = now + 1000;
        }
    }
    return s_missionEnded != 0;
}

// ---- moving players ----------------------------------------------------------------
// The script of a moving player: four seconds standing (for the others to
// come in), then two seconds each of walking (east, two units a second),
// crouching and jumping, then standing again.
static int32_t ScriptAnim(DWORD since)
{
    if (since < 4000 || since >= 10000) return ORG_ANIM_IDLE;
    if (since < 6000) return ORG_ANIM_WALK;
    if (since < 8000) return ORG_ANIM_IDLE_CROUCH;
    return ORG_ANIM_JUMP_START;
}

// ---- mounting players ----------------------------------------------------------------
// Who rides which gun, printed whenever it changes; a first player uses the
// first gun, a second one asks for a gun another player rides and then
// forges a request naming the rider's body.
static int s_mountAnswers; // messages 71 and 72 heard
static MessageHandlerEntry s_mountTable[CLIENT_CATALOGUE_ROWS + 1];
static MsgHandlerFn s_mountGame[256];

static void MountTap(void* user, const uint8_t* p, int32_t n, uint8_t id)
{
    MountRequest m;
    if (mount_ReadRequest(p, n, &m) == 0) {
        s_mountAnswers++;
        printf("heard mount %s: person %u object %u point %u kind %u\n",
            id == SC_MOUNT_ENTER ? "taken" : "left", (unsigned)m.person, (unsigned)m.object,
            (unsigned)m.point, (unsigned)m.kind);
    }
    s_mountGame[id](user, p, n);
}
static void MountTapEnter(void* user, const uint8_t* p, int32_t n)
{
    MountTap(user, p, n, SC_MOUNT_ENTER);
}
static void MountTapLeave(void* user, const uint8_t* p, int32_t n)
{
    MountTap(user, p, n, SC_MOUNT_LEAVE);
}

static void WatchMounts()
{
    int32_t n = 0;
    for (const MessageHandlerEntry* rows = ToolCatalogue(); rows[n].context && n < CLIENT_CATALOGUE_ROWS; n++) {
        s_mountTable[n] = rows[n];
        const uint8_t id = s_mountTable[n].id;
        if (id != SC_MOUNT_ENTER && id != SC_MOUNT_LEAVE) continue;
        s_mountGame[id] = s_mountTable[n].handler;
        s_mountTable[n].handler = id == SC_MOUNT_ENTER ? MountTapEnter : MountTapLeave;
    }
    s_mountTable[n] = {};
    msg_BuildHandlerIndex(&Client.index, &Client.indexCount, s_mountTable);
}

// The 1-based number of the gun's "UseGun" point, 0 when its model has none.
static int32_t GunPoint(const Dcb* o)
{
    const ModelHeader* m
        = o && o->type_index && o->def && (o->def->attrib & ITEMA_WEAPON_STORE) ? o->model : nullptr;
    for (int32_t i = 0; m && m->nodes && i < m->nodeCount; i++)
        if (mount_KindOfPoint(m->nodes[i].name) == MOUNT_GUN) return i + 1;
    return 0;
}

static Dcb* FirstGun()
{
    for (int32_t i = 0; MItems && i < MItemCount && i < DCB_MITEMS; i++)
        if (GunPoint(&MItems[i])) return &MItems[i];
    return nullptr;
}

// The gun's rider as this machine knows it (the gun's link names him).
static const Dcb* RiderOf(const Dcb* gun)
{
    const Dcb* l = gun ? gun->link : nullptr;
    return l && l->mounted_on == gun ? l : nullptr;
}

static void PrintLinks(const char* when, int32_t* riding, int32_t* rider)
{
    char name[32];
    for (int32_t i = 0; i < DCB_OITEMS && i < OItemCount; i++) {
        const Dcb* b = &OItems[i];
        WirePerson p = {};
        if (!b->type_index || !xfer_GetPerson(i, &p) || p.playerId == 0) continue;
        const int32_t on = b->mounted_on ? dcb_NetIndex(b->mounted_on) : -1;
        if (riding && riding[i] == on) continue;
        if (riding) riding[i] = on;
        PersonName(i, name, sizeof name);
        if (on >= 0)
            printf("%sperson %d (%s) rides object %d\n", when, (int)i, name, (int)on);
        else
            printf("%sperson %d (%s) is on foot\n", when, (int)i, name);
    }
    for (int32_t i = 0; MItems && i < MItemCount && i < DCB_MITEMS; i++) {
        const Dcb* g = &MItems[i];
        if (!GunPoint(g)) continue;
        const Dcb* r = RiderOf(g);
        const int32_t who = r ? dcb_NetIndex(r) : -1;
        if (rider && rider[i] == who) continue;
        if (rider) rider[i] = who;
        if (who >= 0) {
            PersonName(who, name, sizeof name);
            printf("%sobject %d's rider is person %d (%s)\n", when, (int)dcb_NetIndex(g), (int)who, name);
        } else {
            printf("%sobject %d has no rider\n", when, (int)dcb_NetIndex(g));
        }
    }
}

// Our body just behind the gun: its "UseGun" point is within reach.
static void StepBeside(Dcb* body, const Dcb* gun)
{
    body->place.x = gun->place.x;
    body->place.y = gun->place.y;
    body->place.z = gun->place.z;
}

// ---- power-ups ----

static DWORD s_powerStart;
static int8_t s_powerShown[DCB_MITEMS]; // -1 not seen yet

static bool IsPowerUp(const Dcb* o)
{
    return o->type_index && o->def && (o->def->attrib & ITEMA_POWERUP);
}

// The mission's power-ups as the game's mission start sets them up.
static bool SetUpPowerUps()
{
    if (powerup_LoadDefs("powerup.def", DEFKEY_POWERUP) != 0) return false;
    powerup_SetupAll();
    s_powerStart = timeGetTime();
    memset(s_powerShown, -1, sizeof s_powerShown);
    return true;
}

// Each power-up that went or came back since the last look.
static void PrintPowerUps()
{
    for (int32_t i = 0; MItems && i < MItemCount && i < DCB_MITEMS; i++) {
        Dcb* p = &MItems[i];
        if (!IsPowerUp(p)) continue;
        const int8_t shown = p->model ? 1 : 0;
        if (shown == s_powerShown[i]) continue;
        const bool first = s_powerShown[i] < 0;
        s_powerShown[i] = shown;
        const PowerUpDef* d = powerup_DefOf(p);
        const unsigned ms = (unsigned)(timeGetTime() - s_powerStart);
        if (first)
            printf("power-up %d (%s) is %s\n", (int)dcb_NetIndex(p), d ? d->name : "?", shown ? "shown" : "hidden");
        else
            printf("power-up %d (%s) %s at %u.%u s\n", (int)dcb_NetIndex(p), d ? d->name : "?",
                shown ? "back" : "taken", ms / 1000, ms / 100 % 10);
    }
}

// The host, every 16 ms: the countdowns run, and a player's body standing on
// a power-up touches it (this tool runs no movement: a body within a unit
// and a half of it, and less than two units above or below, counts).
static void PowerUpHostStep()
{
    for (int32_t i = 0; MItems && i < MItemCount; i++) {
        Dcb* p = &MItems[i];
        if (!IsPowerUp(p)) continue;
        powerup_Think(p);
        if (!p->model) continue;
        for (int32_t k = 0; OItems && k < OItemCount; k++) {
            Dcb* b = &OItems[k];
            if (!b->type_index || !(b->flags & DCB_PLAYER_BODY) || (b->flags & DCB_NOT_ALIVE)) continue;
            const int64_t dx = (int64_t)b->place.x - p->place.x, dy = (int64_t)b->place.y - p->place.y;
            const int64_t dz = (int64_t)b->place.z - p->place.z;
            if (dx * dx + dy * dy <= (int64_t)98304 * 98304 && dz > -2 * 65536 && dz < 2 * 65536) {
                powerup_Touch(b, p);
                if (!p->model) break;
            }
        }
    }
    PrintPowerUps();
}

struct PowerUpPlay
{
    Dcb* can = nullptr;
    DWORD stepped = 0;
    bool left = false;
    FixedVec from {};
};

// A joining player: watches the power-ups; "take" steps onto the first
// ammunition can after 3 s and off again 2 s later.
static void PowerUpStep(const Options& o, PowerUpPlay* m, Dcb* body, DWORD since)
{
    PrintPowerUps();
    if (strcmp(o.powerup, "take") != 0) return;
    if (!m->stepped && since >= 3000) {
        for (int32_t i = 0; MItems && i < MItemCount && !m->can; i++) {
            const PowerUpDef* d = IsPowerUp(&MItems[i]) ? powerup_DefOf(&MItems[i]) : nullptr;
            if (d && strcmp(d->name, "AMMO") == 0) m->can = &MItems[i];
        }
        if (!m->can) return;
        m->from = FixedVec { body->place.x, body->place.y, body->place.z };
        body->place.x = m->can->place.x;
        body->place.y = m->can->place.y;
        body->place.z = m->can->place.z;
        m->stepped = timeGetTime();
        printf("we step onto power-up %d\n", (int)dcb_NetIndex(m->can));
    }
    if (m->stepped && !m->left && timeGetTime() - m->stepped >= 2000) {
        m->left = true;
        body->place.x = m->from.x;
        body->place.y = m->from.y;
        body->place.z = m->from.z;
        printf("we step off it\n");
    }
}

// ---- the helicopter ----

static int32_t s_heliGround[DCB_MITEMS];

// The world under the helicopters here: flat ground at the height each was
// placed (the tool loads no terrain).
static int32_t HeliSupport(Dcb* heli, int32_t, int32_t)
{
    const int32_t i = heli && MItems ? (int32_t)(heli - MItems) : -1;
    return i >= 0 && i < DCB_MITEMS ? s_heliGround[i] : 0;
}
static int32_t HeliSmooth(int32_t, int32_t)
{
    return INT32_MIN;
}
static int32_t HeliWater()
{
    return INT32_MIN;
}

static Dcb* FirstHeli()
{
    for (int32_t i = 0; MItems && i < MItemCount && i < DCB_MITEMS; i++)
        if (hlbn_Is(&MItems[i])) return &MItems[i];
    return nullptr;
}

// One 16-ms step of every helicopter (the pilot's own flies, the others
// glide toward the states the network gives them); the ground is taken at
// the first step.
static void HeliStepAll(Dcb* mine)
{
    (void)mine;
    static bool set[DCB_MITEMS];
    static bool sines;
    if (!sines) {
        sines = true;
        math_InitSinTable();
    }
    for (int32_t i = 0; MItems && i < MItemCount && i < DCB_MITEMS; i++) {
        Dcb* h = &MItems[i];
        if (!hlbn_Is(h)) continue;
        if (!set[i]) {
            set[i] = true;
            s_heliGround[i] = h->place.z;
            hlbn_Init(h);
        }
        hlbn_UseGameWorld();
        HeloWorldIn.support = HeliSupport;
        HeloWorldIn.smoothGround = HeliSmooth;
        HeloWorldIn.waterLevel = HeliWater;
        hlbn_Tick(h);
    }
}

struct HeliPlay
{
    int32_t riding[DCB_OITEMS];
    DWORD stepped = 0, next = 0, asked = 0, forged = 0, airborne = 0, fired = 0, gearUp = 0;
    Dcb* heli = nullptr;
    int32_t pieces = 0; // the most pieces of its model flying at once
    uint32_t phase = 0;
    bool roundSeen[ROUND_TABLE] = {};
};

// Each round the helicopter launched, once, as this machine first has it.
static void PrintHeliRounds(HeliPlay* m, Dcb* h)
{
    Dcb* pool = round_GetPool();
    for (int32_t i = 0; pool && i < ROUND_TABLE; i++) {
        Dcb* r = &pool[i];
        const bool mine = round_IsLive(r) && round_Shooter(r) == h;
        if (!mine) {
            m->roundSeen[i] = false;
            continue;
        }
        if (m->roundSeen[i]) continue;
        m->roundSeen[i] = true;
        const AmmoDef* a = ammo_GetDef(round_AmmoIndex(r));
        printf("round %d of helicopter %d: ammunition %s, class %s, at %d %d %d moving %d %d %d\n", (int)i,
            (int)dcb_NetIndex(h), a ? a->name : "?", r->def ? r->def->ai_function : "none", r->place.x >> 16,
            r->place.y >> 16, r->place.z >> 16, r->velocity.x, r->velocity.y, r->velocity.z);
    }
}

// One frame of a helicopter player (every 16 ms).
static void HeliStep(const Options& o, HeliPlay* m, Dcb* body, DWORD since)
{
    PrintLinks("", m->riding, nullptr);
    const DWORD now = timeGetTime();
    if (!m->heli) m->heli = FirstHeli();
    Dcb* h = m->heli;
    if (!h) return;
    const int32_t index = dcb_NetIndex(h);
    const bool missile = !strcmp(o.heli, "missile"), jettison = !strcmp(o.heli, "jettison");
    if (!strcmp(o.heli, "pilot") || missile || jettison) {
        if (!m->stepped && since >= 3000) {
            StepBeside(body, h);
            m->stepped = now;
            printf("we step beside helicopter %d\n", (int)index);
        }
        if (m->stepped && !m->asked && now - m->stepped >= 500) {
            m->asked = now;
            WorldTick.nearUsed = 0;
            world_BuildNearList(body);
            mount_Use(body);
        }
        if (hlbn_LocalHeli() == h) {
            const HeloState* s = hlbn_State(h);
            // Up to 8 units over the ground, then forward.
            if (s && s->rotorSpeed >= (uint32_t)HLBN_ROTOR_FULL && h->place.z < s_heliGround[h - MItems] + 8 * 65536)
                hlbn_Command(147, 0, 3, 0, 0);
            if (s && !(s->flags & HLBN_LANDED) && h->place.z > s_heliGround[h - MItems] + 6 * 65536)
                hlbn_Command(152, 0, 200, 0, 0);
            // Our body rides along in its seat.
            body->place.x = h->place.x;
            body->place.y = h->place.y;
            body->place.z = h->place.z;
            if (s && !(s->flags & HLBN_LANDED) && !m->airborne) m->airborne = now;
            // Half a second off the ground the pilot raises the gear.
            if (!missile && m->airborne && !m->gearUp && now - m->airborne >= 500) {
                m->gearUp = now;
                hlbn_Command(251, 0, 3, 0, 0);
                printf("we raise helicopter %d's gear\n", (int)index);
            }
            // A second after the gear: the wings and their stores thrown off.
            if (jettison && m->gearUp && !m->fired && now - m->gearUp >= 1000) {
                m->fired = now;
                hlbn_Command(274, 0, 3, 0, 0);
                printf("we jettison helicopter %d's wings\n", (int)index);
            }
            // A second off the ground: the air-to-air missiles (key 3), fired.
            if (missile && m->airborne && !m->fired && now - m->airborne >= 1000) {
                m->fired = now;
                hlbn_Command(203, 0, 3, 0, 0);
                hlbn_Command(149, 0, 3, 0, 0);
                printf("we fire a missile from helicopter %d\n", (int)index);
            }
        }
    }
    PrintHeliRounds(m, h);
    // Parts of it flying as debris (the jettisoned wings), as this machine
    // throws them.
    int32_t pieces = 0;
    for (const DebrisPiece& piece : DebrisPieces)
        pieces += h->model && piece.model == h->model;
    if (pieces > m->pieces) {
        m->pieces = pieces;
        printf("helicopter %d throws %d pieces\n", (int)index, (int)pieces);
    }
    if (!strcmp(o.heli, "forge") && h->link && h->link != body) {
        if (!m->asked) {
            m->asked = now;
            StepBeside(body, h);
            printf("we ask for helicopter %d's seat\n", (int)index);
            // Its "control" point, as the pilot took it.
            int32_t point = 0;
            for (int32_t p = 0; h->model && h->model->nodes && p < h->model->nodeCount && !point; p++)
                if (mount_KindOfPoint(h->model->nodes[p].name) == MOUNT_CONTROL) point = p + 1;
            mount_Request(body, h, MOUNT_CONTROL, point);
        }
        // A second later, its pilot's report as if we flew it: 500 units off.
        if (m->asked && !m->forged && now - m->asked >= 1000) {
            m->forged = now;
            const FixedMatrix keep = h->transform;
            h->transform.m[0][3] += 500 * 65536;
            uint8_t buf[256];
            int32_t len = 0;
            if (msg_PackOwnObjectState(h, buf, sizeof buf, HLBN_NET_OWN, &len) == 0 && len > 0)
                client_SendToServer(CS_OBJECT_STATE, MSGD_UNRELIABLE, 0, buf, len);
            h->transform = keep;
            printf("we forge a report on helicopter %d at x %d\n", (int)index, (h->transform.m[0][3] >> 16) + 500);
        }
    }
    if (now >= m->next) {
        m->next = now + 1000;
        const HeloState* s = hlbn_State(h);
        printf("helicopter %d at %d %d %d rotor speed %u phase %u pitch %d%s\n", (int)index, h->place.x >> 16,
            h->place.y >> 16, h->place.z >> 16, s ? s->rotorSpeed : 0u, s ? s->rotorPhase : 0u,
            (int)((int32_t)h->place.pitch / 11930465), hlbn_LocalHeli() == h ? " (we fly it)" : "");
        // What this machine's draw of it shows: the blades or the rotor's
        // disc, the gear, the stub wings and the stores on the hardpoints.
        const uint32_t hidden = hlbn_HiddenParts(h);
        int32_t blades = 0, disc = 0, gear = 0, wings = 0;
        for (int32_t i = 0; h->model && h->model->nodes && i < h->model->nodeCount && i < 32; i++) {
            const char* name = h->model->nodes[i].name;
            const int32_t shown = !(hidden & (1u << i));
            if (!str_ICmp(name, "rotor")) blades |= shown;
            if (!str_ICmp(name, "rotordisc")) disc |= shown;
            if (!str_NICmp(name, "gear", 4)) gear |= shown;
            if (!str_NICmp(name, "wing", 4)) wings |= shown;
        }
        // Each hardpoint's rounds as one hex digit, the first hardpoint first
        // ('-' where no store shows).
        const uint32_t stores = hlbn_StoresShown(h);
        char rounds[HLBN_HARDPOINTS + 1] = {};
        for (int32_t p = 0; p < HLBN_HARDPOINTS; p++)
            rounds[p] = (stores & (1u << p)) && s ? "0123456789abcdef"[s->hardpoints[p] >> 4] : '-';
        printf("helicopter %d shows blades %d disc %d gear %d wings %d stores 0x%04x rounds %s\n", (int)index,
            (int)blades, (int)disc, (int)gear, (int)wings, (unsigned)stores, rounds);
    }
}

struct MountPlay
{
    int32_t riding[DCB_OITEMS];
    int32_t rider[DCB_MITEMS];
    DWORD stepped = 0; // when we stepped beside the gun (0 not yet)
    bool asked = false, forged = false, sweepTold = false;
    DWORD forgedAt = 0;
    int answersBefore = 0;
    Dcb* gun = nullptr;
};

// One frame of a mounting player.
static void MountStep(const Options& o, MountPlay* m, Dcb* body, DWORD since)
{
    PrintLinks("", m->riding, m->rider);
    if (!m->sweepTold && mount_SweepCursor() == MOUNT_SWEEP_NONE) {
        m->sweepTold = true;
        printf("the link sweep ended\n");
    }
    const DWORD now = timeGetTime();
    if (!strcmp(o.mount, "first")) {
        if (!m->stepped && since >= 4000 && (m->gun = FirstGun()) != nullptr) {
            StepBeside(body, m->gun);
            m->stepped = now;
            printf("we step beside object %d\n", (int)dcb_NetIndex(m->gun));
        }
        // Half a second later the server has our new place: the use action.
        if (m->stepped && !m->asked && now - m->stepped >= 500) {
            m->asked = true;
            WorldTick.nearUsed = 0;
            world_BuildNearList(body);
            Dcb* object = nullptr;
            int32_t kind = -1, point = 0;
            if (mount_FindNearest(body, &object, &kind, &point, nullptr))
                printf(
                    "we use object %d: kind %d point %d\n", (int)dcb_NetIndex(object), (int)kind, (int)point);
            mount_Use(body);
        }
        return;
    }
    if (!strcmp(o.mount, "second")) {
        if (!m->stepped) {
            Dcb* g = FirstGun();
            const Dcb* r = RiderOf(g);
            if (!r || r == body) return;
            m->gun = g;
            StepBeside(body, g);
            m->stepped = now;
            printf("we step beside object %d, which person %d rides\n", (int)dcb_NetIndex(g),
                (int)dcb_NetIndex(r));
            return;
        }
        if (!m->asked && now - m->stepped >= 500) {
            m->asked = true;
            m->answersBefore = s_mountAnswers;
            printf("we ask for object %d\n", (int)dcb_NetIndex(m->gun));
            mount_Request(body, m->gun, MOUNT_GUN, GunPoint(m->gun));
            return;
        }
        // Our answer came (or three seconds passed): a request naming the
        // rider's body, which the server must not take from us.
        if (m->asked && !m->forged && (s_mountAnswers > m->answersBefore || now - m->stepped >= 3500)) {
            const Dcb* r = RiderOf(m->gun);
            MountRequest f;
            f.person = (uint16_t)(r ? dcb_NetIndex(r) : 0);
            f.object = (uint16_t)dcb_NetIndex(m->gun);
            f.point = (uint8_t)GunPoint(m->gun);
            f.kind = MOUNT_GUN;
            uint8_t b[MOUNT_REQUEST_BYTES];
            mount_WriteRequest(&f, b, sizeof b);
            client_SendToServer(CS_MOUNT_REQUEST, MSG_SEND_RELIABLE, -1, b, sizeof b);
            m->forged = true;
            m->forgedAt = now;
            m->answersBefore = s_mountAnswers;
            printf("we forge a request: person %u object %u point %u kind 2\n", (unsigned)f.person,
                (unsigned)f.object, (unsigned)f.point);
        }
        if (m->forged && m->forgedAt && now - m->forgedAt >= 3000) {
            m->forgedAt = 0;
            printf("answers to the forged request: %d\n", s_mountAnswers - m->answersBefore);
        }
    }
}

// Plays until the time is up: our own body follows the script (when asked)
// and reports itself; each other player's body is printed whenever the
// server's states change its animation.
static bool PlayMoves(const Options& o)
{
    // Our body: the player's person under our name (in a mission the
    // server gives the players the people places its own people left free).
    Dcb* body = nullptr;
    for (int32_t i = 0; i < DCB_OITEMS && i < OItemCount && !body; i++) {
        WirePerson p = {};
        if (OItems[i].type_index && xfer_GetPerson(i, &p) && p.playerId != 0 && strcmp(p.name, o.name) == 0)
            body = &OItems[i];
    }
    if (!body || !body->type_index) {
        printf("no body to move\n");
        return false;
    }
    body->place.x = Client.spawnX;
    body->place.y = Client.spawnY;
    body->place.z = Client.spawnZ;
    body->hit_points = 100;
    ClientLocalObject = body;
    const int32_t startX = body->place.x;
    static MountPlay mount;
    static HeliPlay heli;
    static PowerUpPlay power;
    for (int32_t& v : heli.riding)
        v = -2;
    for (int32_t& v : mount.riding)
        v = -2;
    for (int32_t& v : mount.rider)
        v = -2;
    int32_t seen[DCB_OITEMS];
    for (int32_t& v : seen)
        v = -1;
    const DWORD start = timeGetTime();
    int32_t told = -1;
    while (!Expired(s_deadline)) {
        JoinPump();
        const DWORD since = timeGetTime() - start;
        if (o.script) {
            const int32_t anim = ScriptAnim(since);
            body->person.current_anim = anim;
            // Two units a second by the clock, whatever the frame rate.
            if (anim == ORG_ANIM_WALK) body->place.x = startX + (int32_t)((since - 4000) * 2 * 65536 / 1000);
            if (anim != told) {
                printf(
                    "we play animation %d at %d %d\n", (int)anim, body->place.x >> 16, body->place.y >> 16);
                told = anim;
            }
        }
        if (o.mount) MountStep(o, &mount, body, since);
        if (o.powerup) PowerUpStep(o, &power, body, since);
        if (o.heli) {
            static DWORD heliNext;
            if (!heliNext) {
                heliNext = timeGetTime();
                LocalPlayer.body = body;
            }
            while (timeGetTime() >= heliNext) {
                heliNext += 16;
                HeliStepAll(body);
            }
            HeliStep(o, &heli, body, since);
        }
        client_Update();
        Sleep(15);
        for (int32_t i = 0; i < DCB_OITEMS && i < OItemCount; i++) {
            const Dcb* b = &OItems[i];
            WirePerson p = {};
            if (b == body || !b->type_index || !xfer_GetPerson(i, &p) || p.playerId == 0) continue;
            if (b->person.current_anim == seen[i]) continue;
            seen[i] = b->person.current_anim;
            char name[32];
            PersonName(i, name, sizeof name);
            printf("person %d (%s) plays animation %d at %d %d\n", (int)i, name, (int)seen[i],
                b->place.x >> 16, b->place.y >> 16);
        }
    }
    if (o.mount) PrintLinks("at the end ", nullptr, nullptr);
    ClientLocalObject = nullptr;
    return true;
}

// ---- rows: a door, a flag and a stance ---------------------------------------------

// Every frame of the host: the doors move; 2 s after the last player came in
// (entered: the players' entry times, null until all are in) the door opens
// and player 1's body takes the flag, whose state then goes out each second.
static void RowsHostStep(const DWORD* entered)
{
    door_UpdateAllParts();
    static int done;
    static DWORD nextFlag;
    PlayerTable* t = ServerPlayerTable;
    if (!entered || !t || t->count < 2) return;
    DWORD last = 0;
    for (int32_t i = 1; i < t->count; i++)
        if (t->slots[i].inUse && entered[i] > last) last = entered[i];
    if (!done && timeGetTime() - last > 2000) {
        done = 1;
        Dcb* body = t->slots[1].object;
        Dcb* flag = &MItems[ROWS_FLAG_MOVING];
        objclass_DoorEvent(&DItems[ROWS_DOOR_STATIC], DCBEV_OPEN, 0);
        if (body) dcb_PickUp(body, flag);
        printf("server opens the door and gives the flag to person %d\n", body ? (int)dcb_NetIndex(body) : -1);
        nextFlag = timeGetTime();
    }
    if (done && !Expired(nextFlag)) return;
    if (done) {
        server_SendFlagState(&MItems[ROWS_FLAG_MOVING]);
        // A bell rings and a blast goes off by the door: the effect goes
        // once (no retries), so it is made again each second.
        const FixedVec at = { 20 << 16, 3 << 16, 1 << 16 };
        server_SendSoundAt("ROWS_BELL", &at);
        server_SendEffect(at.x, at.y, at.z, 7, "ROWS_BANG");
        nextFlag = timeGetTime() + 1000;
    }
}

// A joined player: prints what it sees of the door, the flag and the people's
// stances until it has seen the door open, the flag carried and someone
// crouched. "ann" crouches 1 s after coming in.
static bool PlayRows(const Options& o)
{
    const DWORD since = timeGetTime();
    int32_t doorState = -1, carrier = -2;
    uint32_t stance[DCB_OITEMS] = {};
    bool open = false, carried = false, crouched = false, asked = false;
    while (!Expired(s_deadline) && !(open && carried && crouched && s_rowsSounds && s_rowsEffects)) {
        JoinPump();
        client_Update();
        door_UpdateAllParts();
        if (!asked && strcmp(o.name, "ann") == 0 && timeGetTime() - since > 1000) {
            asked = true;
            client_SendPersonMark(TCMD_CROUCH);
        }
        const Dcb* d = &DItems[ROWS_DOOR_STATIC];
        const DoorPart* p = d->first_door >= 0 ? door_Part(d->first_door) : nullptr;
        if (p && p->state != doorState) {
            doorState = p->state;
            printf("door state %d\n", (int)doorState);
            if (doorState == DOOR_OPEN) open = true;
        }
        const Dcb* f = &MItems[ROWS_FLAG_MOVING];
        const int32_t now = f->link ? dcb_NetIndex(f->link) : -1;
        if (now != carrier) {
            carrier = now;
            if (now >= 0) printf("flag carried by person %d (it carries it: %s)\n", (int)now,
                              f->link->carried == f ? "yes" : "no");
            else printf("flag on the ground\n");
            if (now >= 0 && f->link->carried == f) carried = true;
        }
        for (int32_t i = 0; i < DCB_OITEMS; i++) {
            const uint32_t bits = OItems[i].flags2 & (INPUT_CROUCHED | INPUT_PRONE);
            if (bits == stance[i]) continue;
            stance[i] = bits;
            printf("person %d %s\n", (int)i, bits & INPUT_CROUCHED ? "crouched" : bits ? "prone" : "stands");
            if (bits & INPUT_CROUCHED) crouched = true;
        }
        Sleep(15);
    }
    printf("rows: door %s, flag %s, stance %s, sound %s, effect %s\n", open ? "open" : "shut",
        carried ? "carried" : "not carried", crouched ? "seen" : "not seen", s_rowsSounds ? "heard" : "not heard",
        s_rowsEffects ? "seen" : "not seen");
    return open && carried && crouched && s_rowsSounds && s_rowsEffects;
}

static int Join(const Options& o)
{
    if (!o.target) return Usage();
    std::string host = o.target;
    int port = 17479;
    size_t colon = host.rfind(':');
    if (colon != std::string::npos) {
        if (!ParseInt(host.c_str() + colon + 1, 1, 65535, &port)) return Usage();
        host.resize(colon);
    }
    cfgfile_SetDefaults();
    NetGame = 1;
    LocalServer = 0;
    ServerHasPlayer = 0;
    ServerState.connectionType = 2;
    if (dcb_AllocPools() != 0) return tool_Fail(kTool, "no memory for the world");
    if (!LoadDefs(o)) return tool_Fail(kTool, "no item definitions with a person");
    if (!OpenResource(o)) return tool_Fail(kTool, std::string("cannot open ") + o.resource);
    xfer_Clear();
    s_deadline = timeGetTime() + (DWORD)o.seconds * 1000u;
    if (net_SelectProvider(NET_PROVIDER_INTERNET) != 0)
        return tool_Fail(kTool, "the network library did not start");
    net_SetServerBinding(0);
    net_SetPorts((uint16_t)port, 0);
    if (net_InitConnection(host.c_str()) != 0 || net_EnumSessions() != 0) {
        net_Shutdown();
        return tool_Fail(kTool, "cannot search " + host);
    }
    while (!Expired(s_deadline) && net_SessionCount() == 0)
        Sleep(10);
    net_StopEnumSessions();
    NetAPISession session;
    char name[NETMSG_NAME_MAX];
    int r = net_CopySession(0, &session, name, sizeof name) == 0 ? 1 : -1;
    while (r == 1 && !Expired(s_deadline)) {
        r = net_JoinSession(&session, "");
        if (r == 1) Sleep(10);
    }
    // The new player carries his identity when he has one.
    uint8_t connect[CONNECT_RECORD + 2 + CONNECT_JOIN_TEXT_PAIRS + CONNECT_IDENTITY_PAIR] = {};
    int32_t connectLength = 0;
    if (o.pcid) {
        str_Copy(Client.identity, sizeof Client.identity, o.pcid);
        Client.identityKey = o.sessionKey;
        const uint8_t record[CONNECT_RECORD] = {};
        client_SetConnectData(record, 0);
        connectLength = client_WriteConnect(connect, sizeof connect);
        if (connectLength < 0) return tool_Fail(kTool, "the identity does not fit the connect data");
    }
    if (r != 0 || net_CreatePlayer(o.name, 0, connectLength ? connect : nullptr, connectLength) != 0) {
        if (r == 1) net_CancelJoin();
        net_Shutdown();
        return tool_Fail(kTool, "the session did not take us");
    }
    client_Init();
    s_noEnvironmentReports = o.items != nullptr;
    msg_BuildHandlerIndex(&Client.index, &Client.indexCount, ToolCatalogue());
    if (o.forge) WatchMessages();
    if (o.mount || o.heli) WatchMounts();
    if (o.tdm) {
        UseActionAmmo();
        WatchTdm();
    }
    if (o.scores) WatchScores();
    if (o.rows) {
        const uint8_t ids[2] = { SC_SOUND, SC_EFFECT };
        const MsgHandlerFn taps[2] = { ClientTapSound, ClientTapEffect };
        msg_BuildHandlerIndex(&Client.index, &Client.indexCount,
            TapTable(ToolCatalogue(), s_clientTaps, CLIENT_CATALOGUE_ROWS, 1, ids, taps));
    }
    if (o.act) {
        UseActionAmmo();
        const uint8_t ids[2] = { SC_ROUND_FIRED, SC_RELOAD };
        const MsgHandlerFn taps[2] = { ClientTapRound, ClientTapReload };
        msg_BuildHandlerIndex(&Client.index, &Client.indexCount,
            TapTable(ToolCatalogue(), s_clientTaps, CLIENT_CATALOGUE_ROWS, 1, ids, taps));
    }
    mp_UseNetwork(1);
    ClientWait = { nullptr, JoinPump, JoinKey };
    int32_t result = 0;
    DWORD again = timeGetTime() + 2000;
    client_SendJoinRequest((uint32_t)o.joinKey);
    while (result == 0 && !Expired(s_deadline)) {
        JoinPump();
        result = client_PollJoinAnswer();
        // A join that reached the server before our player did is sent once more.
        if (result == 0 && Expired(again)) {
            client_SendJoinRequest((uint32_t)o.joinKey);
            again = timeGetTime() + 2000;
        }
    }
    int code = 1;
    if (result == JOIN_BANNED || result == JOIN_LOGIN_BANNED) {
        printf("join refused (%d): banned from this server\n", (int)result);
    } else if (result != 1) {
        printf("join: %d\n", (int)result);
    } else if (client_WaitConfigured() != WAIT_DONE) {
        printf("the configuration did not come\n");
    } else if (client_WaitWorld() != WAIT_DONE) {
        printf("the world did not come\n");
    } else {
        client_SendEnterReport(MissionFileName);
        while (ClientWorldLoading && !Expired(s_deadline)) {
            JoinPump();
            client_Update();
            Sleep(15);
        }
        if (!ClientWorldLoading) {
            // The world that came gets its models as in the game's mission start.
            if (o.resource) game_PrepareMissionObjects(0);
            if (o.powerup && !SetUpPowerUps()) printf("no powerup.def\n");
            printf("playing as player %d: %d static objects, %d markers, %d bytes of group data, %d moving "
                   "objects, %d people\n",
                (int)Client.playerNumber, (int)xfer_StaticCount(), (int)xfer_MarkerCount(),
                (int)xfer_ExtraLength(), (int)MItemCount, PeopleInWorld());
            code = 0;
            if (o.console) {
                // The console line as the player's console takes it; a line
                // it does not take goes to the server as it is.
                const int32_t len = (int32_t)strnlen(o.console, SRVCON_LINE - 1);
                uint8_t line[SRVCON_LINE] = {};
                memcpy(line, o.console, (size_t)len);
                if (!srvcon_ClientLine((const char*)line))
                    client_SendToServer(CS_CONSOLE_LINE, MSGD_RELIABLE | MSGD_RESEND, -1, line, len + 1);
                printf("sent a console line\n");
            }
            if (o.forge) Forge(o);
            else if (o.stay) Stay();
            if (o.act && !Act()) code = 1;
            if (o.tdm && !PlayTdm(o)) code = 1;
            if (o.moves && !PlayMoves(o)) code = 1;
            if (o.scores && !WaitForFinalScores()) code = 1;
            if (o.rows && !PlayRows(o)) code = 1;
            // A moment of play: the acknowledgements go out.
            for (int i = 0; i < 10; i++) {
                JoinPump();
                client_Update();
                Sleep(15);
            }
        }
    }
    mp_UseNetwork(0);
    client_Shutdown();
    net_DestroyPlayer();
    net_CloseSession();
    net_Shutdown();
    dcb_FreePools();
    return code;
}

// ---- show ---------------------------------------------------------------------

// An object-state body: the 5-byte head, then the class part as the
// packers read it.
static bool ShowObjectState(const uint8_t* p, int32_t n, const char* what)
{
    if (n < MSG_STATE_HEAD) return false;
    char text[256];
    const int32_t kind = p[4];
    printf("%s of object %u (item %u), kind %d: ", what, (unsigned)le_U16(p), (unsigned)le_U16(p + 2), (int)kind);
    int32_t shown = 0;
    if (kind == POWERUP_NET_VALUE && powerup_ReadNetState(p + MSG_STATE_HEAD, n - MSG_STATE_HEAD, &shown) == 0)
        printf("power-up %s\n", shown ? "shown" : "taken");
    else if (objstate_Describe(kind, p + MSG_STATE_HEAD, n - MSG_STATE_HEAD, text, sizeof text) != 0)
        printf("class part of %d bytes not decoded\n", (int)(n - MSG_STATE_HEAD));
    else
        printf("%s\n", text);
    return true;
}

static void ShowMessage(uint8_t id, const uint8_t* p, int32_t n)
{
    printf("id %u, %d bytes: ", (unsigned)id, (int)n);
    switch (id) {
    case CS_JOIN: {
        JoinRequest j;
        if (wire_ReadJoin(p, n, &j) != 0) break;
        printf("join: kind %u version %u/%u protocol %u build %u key %u settings %u\n",
            (unsigned)j.clientKind, (unsigned)j.version, (unsigned)j.versionCheck, (unsigned)j.protocol,
            (unsigned)j.build, (unsigned)j.joinKey, (unsigned)j.settingsSize);
        return;
    }
    case SC_JOIN_ANSWER: {
        JoinAnswer a;
        if (wire_ReadJoinAnswer(p, n, &a) != 0) break;
        printf("join answer %d: slot %u of %u\n", (int)a.code, (unsigned)a.slotNumber, (unsigned)a.slotCount);
        return;
    }
    case SC_LINK_PROBE: {
        LinkProbe l;
        if (wire_ReadLinkProbe(p, n, &l) != 0) break;
        printf("link probe: tick %u epoch %u answer %u bytes\n", (unsigned)l.tick, (unsigned)l.epoch,
            (unsigned)l.answerSize);
        return;
    }
    case SC_SERVER_NAMES: {
        ServerNames s;
        if (wire_ReadServerNames(p, n, &s) != 0) break;
        char server[sizeof s.server], mission[sizeof s.mission];
        str_Printable(server, sizeof server, s.server);
        str_Printable(mission, sizeof mission, s.mission);
        printf("names: server \"%s\" mission \"%s\"\n", server, mission);
        return;
    }
    case SC_STATIC_BATCH: {
        int32_t first = 0, count = 0;
        WireStatic rec[STATIC_BATCH_MAX];
        if (wire_ReadStaticBatch(p, n, &first, rec, &count) != 0) break;
        printf("static objects %d..%d\n", (int)first, (int)(first + count - 1));
        return;
    }
    case SC_CREATE_ITEM: {
        WireMoving m;
        if (wire_ReadCreateItem(p, n, &m) != 0) break;
        printf("moving object %u: item %u\n", (unsigned)m.index, (unsigned)m.itemId);
        return;
    }
    case SC_CREATE_PERSON: {
        WirePerson m;
        if (wire_ReadCreatePerson(p, n, &m) != 0) break;
        printf("person %u: kind %u item %u \"%s\"\n", (unsigned)m.index, (unsigned)m.kind, (unsigned)m.itemId,
            m.name);
        return;
    }
    case SC_MARKER_BATCH: {
        int32_t first = 0, count = 0;
        WireMarker rec[MARKER_BATCH_ROOM];
        if (wire_ReadMarkerBatch(p, n, &first, rec, &count) != 0) break;
        printf("markers %d..%d\n", (int)first, (int)(first + count - 1));
        return;
    }
    case SC_OBJECT_STATE:
        if (ShowObjectState(p, n, "state")) return;
        break;
    case SC_MOUNT_ENTER:
    case SC_MOUNT_LEAVE:
    case CS_MOUNT_REQUEST:
    case CS_MOUNT_LEAVE: {
        MountRequest m;
        // 38 and 39 are also server ids of other messages: a mount body is 6 bytes.
        if (mount_ReadRequest(p, n, &m) != 0) {
            if (id == SC_MOUNT_ENTER || id == SC_MOUNT_LEAVE) break;
            goto actions;
        }
        printf("mount %s: person %u object %u point %u kind %u\n",
            id == SC_MOUNT_ENTER ? "taken" : id == SC_MOUNT_LEAVE ? "left" : id == CS_MOUNT_REQUEST ? "request" : "leave request",
            (unsigned)m.person, (unsigned)m.object, (unsigned)m.point, (unsigned)m.kind);
        return;
    }
    case SC_MOUNT_STATE: {
        MountLinkState m;
        if (mount_ReadLinkState(p, n, &m) != 0) break;
        printf("mount links of %u: mounted on %d carrier %d rider %d\n", (unsigned)m.object, (int)m.mountedOn - 1,
            (int)m.carrier - 1, (int)m.rider - 1);
        return;
    }
    case CS_MOUNT_STATE:
        if (n != MOUNT_QUERY_BYTES) goto actions;
        printf("mount query: object %u\n", (unsigned)le_U16(p));
        return;
    case SC_SPAWN_LOCAL: {
        // The same id carries a client's report on its own player.
        if (n == (int32_t)MSG_STATE_HEAD + (int32_t)OBJSTATE_OWN_BYTES && p[4] == OBJSTATE_OWN && ShowObjectState(p, n, "client state"))
            return;
        static SpawnLocalMsg m;
        if (scobj_ReadSpawnLocal(p, n, &m) != 0) break;
        printf("spawn local: tick %u at %d %d %d, %d markers\n", (unsigned)m.tick, (int)m.x, (int)m.y,
            (int)m.z, (int)m.count);
        return;
    }
    case SC_SPAWN_PERSON: {
        SpawnPersonMsg m;
        if (scobj_ReadSpawnPerson(p, n, &m) != 0) break;
        printf("spawn person %u (argument %u) at %d %d %d\n", (unsigned)m.person, (unsigned)m.argument,
            (int)m.x, (int)m.y, (int)m.z);
        return;
    }
    case SC_OBJECT_FULL: {
        ObjectFullMsg m;
        if (scobj_ReadObjectFull(p, n, &m) != 0) break;
        printf("object %u: kind %u item %u \"%s\" at %d %d %d\n", (unsigned)m.index, (unsigned)m.kind,
            (unsigned)m.itemId, m.name, (int)m.x, (int)m.y, (int)m.z);
        return;
    }
    case SC_ZONE_PROGRESS: {
        ZoneProgressMsg m;
        if (zone_ReadProgress(p, n, &m) != 0) break;
        printf("zone %u: owner %u, team %u taking, %u of %u s\n", (unsigned)m.zone, (unsigned)m.owner,
            (unsigned)m.team, (unsigned)m.count, (unsigned)m.needed);
        return;
    }
    case SC_OBJECT_OWNER: {
        ObjectOwnerMsg m;
        if (zone_ReadOwner(p, n, &m) != 0) break;
        printf("owner of object %u: team %u\n", (unsigned)m.object, (unsigned)m.team);
        return;
    }
    case SC_OWNER_ENTRY: {
        OwnerEntryMsg m;
        if (zone_ReadOwnerEntry(p, n, &m) != 0) break;
        printf("owner list %u: object %u, team %u\n", (unsigned)m.position, (unsigned)m.object, (unsigned)m.team);
        return;
    }
    case CS_POSITION_REPORT: {
        if (n < 16) break;
        printf("position: stamp %u at %d %d %d\n", (unsigned)le_U32(p), (int)le_I32(p + 4),
            (int)le_I32(p + 8), (int)le_I32(p + 12));
        return;
    }
    case CS_ENTER_REPORT: {
        EnterReport e;
        if (wire_ReadEnterReport(p, n, &e) != 0) break;
        str_MakePrintable(e.mission);
        printf("entry: \"%s\" terrain %08x %08x version %08x\n", e.mission, (unsigned)e.heightCrc,
            (unsigned)e.colourCrc, (unsigned)e.version);
        return;
    }
    default:
    actions: {
        // The action messages: ids the two directions share are shown both ways.
        bool any = false;
        for (int fromServer = 1; fromServer >= 0; fromServer--) {
            const char* name = wire_ActionName(fromServer, id);
            if (!name) continue;
            char text[512];
            wire_DescribeAction(fromServer, id, p, n, text, sizeof text);
            printf("%s%s: %s", any ? "; " : "", name, text);
            any = true;
        }
        printf("%s\n", any ? "" : "(not decoded here)");
        return;
    }
    }
    printf("refused by its reader\n");
}

static int Show(int argc, char** argv)
{
    int failures = 0;
    for (int i = 2; i < argc; i++) {
        std::string bytes;
        if (!tool_ReadFile(argv[i], &bytes)) {
            fprintf(stderr, "%s: cannot read %s\n", kTool, argv[i]);
            failures++;
            continue;
        }
        printf("%s: %zu bytes\n", argv[i], bytes.size());
        ByteReader r = br_Make(bytes.data(), bytes.size());
        br_U8(&r);
        while (br_Left(&r) >= 3) {
            uint8_t id = br_U8(&r);
            uint16_t length = br_U16(&r);
            if (length > br_Left(&r)) {
                printf("id %u: %u bytes announced, %zu left\n", (unsigned)id, (unsigned)length, br_Left(&r));
                failures++;
                break;
            }
            ShowMessage(id, r.cur, length);
            br_Skip(&r, length);
        }
    }
    return failures ? 1 : 0;
}

int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (strcmp(argv[1], "show") == 0) return Show(argc, argv);
    Options o;
    if (!ParseOptions(argc, argv, &o)) return Usage();
    if (strcmp(argv[1], "host") == 0) return Host(o);
    if (strcmp(argv[1], "join") == 0) return Join(o);
    if (strcmp(argv[1], "forge") == 0) return o.forge ? Join(o) : Usage();
    return Usage();
}
