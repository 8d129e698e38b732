// The running game's settings (see gamestart.h).
#include "frontend/gamestart.h"

#include <cstring>

#include "core/cmdline.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/str.h"
#include "frontend/cfgfile.h"
#include "frontend/mislist.h"
#include "mp/gamelimits.h"
#include "weapons/loadout.h"

// Gathers the settings of the game about to run into one block, RunSettings, taken from the global
// game settings, the current pilot profile and the selected mission. profile_ApplyToSession does
// the whole copy and calls gamestart_CopyLoadout on the way for the soldier class, the load-out
// text and the allowed weapons. NetGame picks the sources for class, load-out and rules, so it and
// MissionFileName have to be set before the copy. Once the block is marked applied,
// gamestart_AutoReload answers from it instead of the profile.
RunSettings_t RunSettings;
static_assert((int)RUN_ALLOWED == (int)LOADOUT_ROWS && (int)CFG_WEAPON_ROWS == (int)LOADOUT_ROWS,
    "one allow value a load-out row");

// Zeroing also clears `applied` and `loadoutCounter`: auto-reload follows the profile again, and
// the next network start takes its load-out afresh.
void gamestart_Reset()
{
    memset(&RunSettings, 0, sizeof RunSettings);
}

// Character types 5 to 8 map to load-out rows 1 to 4; row 0 is the single-player one. Types
// outside the range are clamped first: 7 gives row 3, 2 gives row 1 and 12 gives row 4.
int32_t gamestart_LoadoutListOfType(int32_t characterType)
{
    const int32_t t = characterType < 5 ? 5 : characterType > 8 ? 8 : characterType;
    return t - 4;
}

int32_t gamestart_AutoReload()
{
    // The applied value already has the noReload switch worked in, which the profile's own value
    // below does not.
    if (RunSettings.applied) return RunSettings.autoReload;
    // Without a profile (a dedicated server, tools) the soldier reloads by
    // himself, as the profile's default has it.
    return !CurrentProfile || CurrentProfile->autoReload != 0;
}

// Copies a list of zero-terminated names closed by one extra zero and returns the index of that
// closing zero: "AB", 0, "C", 0, 0 returns 5. When `size` runs out first it returns `size` and the
// copy has no closing zero, so the caller must provide one.
int32_t profile_CopyWeaponList(char* destination, const char* source, int32_t size)
{
    if (!destination || !source || size <= 0) return 0;
    int32_t i = 0;
    for (; i < size; i++) {
        destination[i] = source[i];
        // The list ends at the zero that follows another zero; a list that
        // begins with a zero is that one zero.
        if (source[i] == 0 && (i == 0 || source[i - 1] == 0)) return i;
    }
    return i;
}

namespace {

bool ListEmpty(const char* list)
{
    return !list || !list[0];
}

// Copies a weapon-name list into the running load-out text: it always ends
// with two zeros inside the text, however the source ended.
void TakeLoadout(const char* list)
{
    memset(RunSettings.loadout, 0, sizeof RunSettings.loadout);
    // The limit stops two bytes short, so the zeros set above still close a list that was cut off.
    profile_CopyWeaponList(RunSettings.loadout, list, RUN_LOADOUT_BYTES - 2);
}

// The list's selection counts only while it names the mission being started (case ignored).
// Otherwise the result is null, and callers fall back to defaults rather than use another
// mission's class and weapons.
const MissionListEntry* SelectedSinglePlayerMission()
{
    const MissionListEntry* e = missionlist_Selected();
    return e && str_ICmp(e->fileName, MissionFileName) == 0 ? e : nullptr;
}

} // namespace

// Fills class, load-out and allowed weapons. A network game uses the profile's row for its
// character type; a single-player game uses row 0, then the mission's default, then the built-in
// default.
void gamestart_CopyLoadout()
{
    PilotProfile* p = CurrentProfile;
    RunSettings_t& r = RunSettings;
    if (NetGame) {
        // With a nonzero counter the class, load-out and allowed list of the running network game
        // stay as they are.
        if (r.loadoutCounter != 0) return;
        if (p) {
            // A damaged record's type is put right in the record too.
            if (p->characterType < 5 || p->characterType > 8) p->characterType = p->characterType < 5 ? 5 : 8;
            r.characterClass = p->characterType;
        } else {
            r.characterClass = 5;
        }
        const int32_t list = gamestart_LoadoutListOfType(r.characterClass);
        const char* own = p ? p->loadouts[list] : nullptr;
        TakeLoadout(ListEmpty(own) ? profile_DefaultLoadout(list) : own);
        loadout_BuildAllowedList(RunSettings.allowed, GameSettings.weapon_avail, nullptr, 0);
        return;
    }
    const MissionListEntry* mission = SelectedSinglePlayerMission();
    const int32_t classByte = mission ? mission->headerBytes[1] : 0;
    // Single-player classes run from 1 to 3, apart from the network types 5 to 8; a missing
    // mission or any other header byte gives 1.
    r.characterClass = classByte >= 1 && classByte <= 3 ? classByte : 1;
    const char* own = p ? p->loadouts[0] : nullptr;
    if (!ListEmpty(own))
        TakeLoadout(own);
    else if (mission && mission->defaultLoadout[0])
        TakeLoadout(mission->defaultLoadout);
    else
        TakeLoadout(profile_DefaultLoadout(0));
    if (mission)
        loadout_BuildAllowedList(RunSettings.allowed, nullptr, mission->allowed, mission->allowedBytes);
    else
        loadout_BuildAllowedList(RunSettings.allowed, nullptr, nullptr, 0);
}

// Face table: four rows {number, menu image, second value}.
static const int32_t kFaceNumbers[4] = { 0, 1, 2, 3 };

void profile_ApplyToSession()
{
    const GameSettings_t& g = GameSettings;
    PilotProfile* p = CurrentProfile;
    // Stands in for a missing profile during this call only. gamestart_CopyLoadout reads
    // CurrentProfile itself, so it still sees null and takes the default load-out.
    PilotProfile fresh;
    if (!p) {
        profile_InitPilot(&fresh);
        p = &fresh;
    }
    RunSettings_t& r = RunSettings;
    r.networked = NetGame;
    r.serverHere = LocalServer;
    r.localPlayer = ServerHasPlayer;

    r.resolution = g.game_res;
    r.gamma = g.gamma;
    r.windowSize = g.window_size;
    r.turbo = g.turbo;
    r.hudColour = g.hud_color_index;
    r.hudDetail = g.hud_detail;
    r.crosshairs = g.crosshairs;
    r.crosshairColour = g.crosshairs_color;
    r.gunDisplay = g.showgun;
    r.picInPic = g.picinpic;
    const int32_t detail[RUN_DETAIL_LEVELS]
        = { g.terrain_detail, g.object_detail, g.texture_res, g.water_quality, g.shadow_quality,
              g.particle_density, g.antialias_mode, g.foliage, g.rotorwash, g.grouping };
    memcpy(r.detail, detail, sizeof r.detail);
    r.noBlood = (uint8_t)g.NoBlood;
    r.noCasings = (uint8_t)g.NoCasings;
    r.noSmoke = (uint8_t)g.NoSmoke;
    r.effectsVolume = g.SFXLevel;
    r.dialogueVolume = g.DialogueLevel;

    r.heliControlA = p->heliControlA;
    r.heliControlB = p->heliControlB;
    r.joystickOn = p->joystickOn;
    r.invertJoystick = p->invertJoystick;
    r.forceFeedbackActive = p->joystickOn && p->forceFeedback;
    r.mouseSteering = (p->flightDevice & 1) || (p->targetDevice & 1);
    r.invertMouse = p->invertMouse;
    r.mouseSensitivity = p->mouseSensitivity;
    // Shifts the profile's value up by 128: -28 becomes 100.
    r.scopeSensitivity = p->scopeSensitivity + 128;
    r.throttleOn = p->throttleOn;
    r.reverseThrottle = p->reverseThrottle;
    r.rudderOn = p->rudderOn;
    r.reverseRudder = p->reverseRudder;
    r.hatSwitch = p->hatSwitch;
    r.keptValue = p->keptValue;
    r.pilotNumber = g.player_index;
    str_CopyN(r.playerName, sizeof r.playerName, p->name, RUN_NAME - 1);

    gamestart_CopyLoadout();
    r.soldierVariant = g.sp_player_variant;
    r.autoReload = SysSwitches.noReload ? 0 : p->autoReload;

    // A dedicated server adds one place to the limit: 16 becomes 17.
    r.maxPlayers = g.maxplayers + (g.dedicated ? 1 : 0);
    if (g.mp_service == 1 && g.maxplayers > 17) r.maxPlayers = 17;
    r.teamLives = g.max_team_lives;
    // A kill limit at the host screen's maximum means no limit.
    r.killLimit = g.max_kills == 500 ? RUN_UNLIMITED_KILLS : g.max_kills;
    r.altPort = g.mp_usealtzqport;
    r.teamRequest = g.team_req;
    r.teamCount = g.mp_numteams;
    r.startDelay = g.startdelay;
    r.destroyBuildings = g.destroybuild;
    r.requireLogin = g.hostrequireszephyrnetlogin;
    r.oneShotOneKill = g.oneshotonekill;
    r.fatBullets = g.fatbullets;
    r.hostExtra = g.host_extra;
    r.lanMode = g.lanmode;
    r.customSkins = g.allowcustomskins;
    str_CopyN(r.serverMessage, sizeof r.serverMessage, g.servermsg, RUN_SERVER_MSG - 1);
    r.minPing = g.minping;
    r.doMinPing = g.dominpingcheck;
    r.maxPing = g.maxping;
    r.doMaxPing = g.domaxpingcheck;
    // Held to 0 through 5, so 9 becomes 5 and -1 becomes 0.
    r.dirtyUpstream = g.dirtyupstream < 0 ? 0 : g.dirtyupstream > 5 ? 5 : g.dirtyupstream;
    r.dirtyUpstreamPost = g.dirtyupstreampost;
    r.friendlyKills = g.numallowablefriendlykills;
    r.deathMessages = g.deathmes;
    r.timeLimit = g.time_limit;
    r.replay = g.replay;
    r.flagReturnTime = g.flagreturntime;
    r.timeout = g.timeout;
    r.kothLimit = g.koth_limit;
    r.verbose = g.mp_verbose;
    r.sendPlayerList = g.sendplayerlist;
    r.teamChangeTime = g.teamchange_time;
    r.ping = g.ping;

    if (NetGame) {
        const int32_t rules[9] = { g.mp_NoCharAbilities, g.mp_NoWeaponRecoil, g.mp_NoCrossHairSpread,
            g.mp_NoScopeDrift, g.mp_gpsicons, g.mp_wind, g.mp_DroppedWeaponDisappear, g.mp_NoDropWeapons,
            g.mp_NoRespawnWithPrimary };
        memcpy(r.rules, rules, sizeof r.rules);
    } else {
        const int32_t rules[7] = { p->spNoCharAbilities, p->spNoWeaponRecoil, p->spNoCrossHairSpread,
            p->spNoScopeDrift, p->spMapIcons, p->spWind, p->spNoDroppedWeapons };
        // Sized by the local array of seven: the size of r.rules, which holds the nine network
        // rules, would read past its end.
        memcpy(r.rules, rules, sizeof rules);
    }
    r.difficulty = p->spDifficulty;
    // A face number outside the table falls back to the first row.
    const int32_t face = p->face >= 0 && p->face < 4 ? p->face : 0;
    r.faceNumber = kFaceNumbers[face];
    r.faceValue = 0;

    str_CopyN(r.gameName, sizeof r.gameName, g.game_name, RUN_TEXT - 1);
    str_CopyN(r.hostPassword, sizeof r.hostPassword, g.host_password, RUN_TEXT - 1);
    str_CopyN(r.country, sizeof r.country, g.country, 3);
    str_CopyN(r.message, sizeof r.message, g.msg, RUN_TEXT);
    str_Copy(r.teamPassword, sizeof r.teamPassword, g.team_password);
    str_Copy(r.redPassword, sizeof r.redPassword, g.red_password);
    str_Copy(r.bluePassword, sizeof r.bluePassword, g.blue_password);
    str_Copy(r.yellowPassword, sizeof r.yellowPassword, g.yellow_password);
    str_Copy(r.violetPassword, sizeof r.violetPassword, g.violet_password);
    memcpy(r.macros, p->macros, sizeof r.macros);
    // The online service's cookies come with the in-game browser, which
    // this program does not have: an online game sends none.
    r.cookieLengths[0] = r.cookieLengths[1] = 0;
    str_CopyN(r.gameTitle, sizeof r.gameTitle, MissionFileName, RUN_TEXT - 1);

    r.thirdPerson = p->viewSet == 2 ? 1 : 0;
    // Has to follow the copy of g.showgun above, which it overrides: view set 0 gives 2 and 1
    // gives 3, while any other set keeps the setting's value.
    if (p->viewSet == 0) r.gunDisplay = 2;
    if (p->viewSet == 1) r.gunDisplay = 3;
    // Set 0 gives mode 6 and set 1 gives mode 4; any other set leaves the mode already in the
    // block.
    r.targetingMode = p->targetingSet == 0 ? 6 : p->targetingSet == 1 ? 4 : r.targetingMode;
    r.targetFriendlies = p->targetFriendlies;
    r.slipControl = p->slipControl;
    r.limitCyclic = p->limitCyclic;
    r.rotorDamage = p->rotorDamage;
    if (p->targetDevice != 0) r.targetDeviceSet = 1;
    const MissionListEntry* mission = NetGame ? nullptr : SelectedSinglePlayerMission();
    if (mission && mission->campaign > 0) r.perCampaignValue = 0;

    // What the network game's code reads as its own globals.
    if (NetGame) {
        // Modes 1 and 2 pass through and any other value becomes 4; r.lanMode itself keeps the
        // unmapped setting.
        NetLanMode = r.lanMode == 1 || r.lanMode == 2 ? r.lanMode : 4;
        NetPlayerLimit = r.maxPlayers;
        NetTeamCount = r.teamCount;
    }
    // Set last, since from here on gamestart_AutoReload trusts the block over the profile.
    r.applied = 1;
}
