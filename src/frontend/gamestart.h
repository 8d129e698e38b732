// The running game's settings: before every mission and network game,
// profile_ApplyToSession copies GameSettings and the current pilot into
// RunSettings, which the game, the server, the client, the HUD and the input
// code read while the game runs. The screens that start a game set the
// session's own values first (networked, connection type, game type, ...).
#pragma once
#include <cstddef>
#include <cstdint>

#include "frontend/profile.h"

enum
{
    RUN_DETAIL_LEVELS = 10,
    RUN_NAME = 16, // the player's name, 15 characters
    RUN_TEXT = 32, // game name, host password: 31 characters
    RUN_PASSWORD = 17,
    RUN_SERVER_MSG = 128,
    RUN_LOADOUT_BYTES = PROFILE_LIST_BYTES,
    RUN_ALLOWED = 60,
    RUN_COOKIE_BYTES = 2048,
    RUN_UNLIMITED_KILLS = 65000,
};

struct RunSettings_t
{
    int32_t applied; // 1 once profile_ApplyToSession ran

    // Set by the screens that start a game before the settings are applied.
    int32_t networked;
    int32_t serverHere;
    int32_t localPlayer;
    int32_t connectionType; // mp_service of the game
    int32_t gameType;
    int32_t loadoutCounter; // 0: the network load-out is taken from the pilot
    int32_t perCampaignValue;

    // Display and detail.
    int32_t resolution;
    float gamma;
    int32_t windowSize, turbo;
    int32_t hudColour, hudDetail, crosshairs, crosshairColour, gunDisplay, picInPic;
    int32_t detail[RUN_DETAIL_LEVELS]; // terrain .. grouping
    uint8_t noBlood, noCasings, noSmoke;
    int32_t effectsVolume, dialogueVolume;

    // Controls.
    int32_t heliControlA, heliControlB;
    int32_t joystickOn, invertJoystick, forceFeedbackActive;
    int32_t mouseSteering, invertMouse, mouseSensitivity, scopeSensitivity;
    int32_t throttleOn, reverseThrottle, rudderOn, reverseRudder, hatSwitch;
    int32_t keptValue;
    int32_t thirdPerson, targetingMode, targetFriendlies, slipControl, limitCyclic, rotorDamage,
        targetDeviceSet;

    // The player.
    int32_t pilotNumber;
    char playerName[RUN_NAME];
    int32_t characterClass;
    char loadout[RUN_LOADOUT_BYTES]; // weapon-name list
    int32_t allowed[RUN_ALLOWED]; // per load-out row
    int32_t soldierVariant;
    int32_t autoReload;
    int32_t difficulty;
    int32_t faceNumber, faceValue;
    char macros[PROFILE_MACROS][PROFILE_MACRO_BYTES];

    // The hosted game.
    int32_t maxPlayers;
    int32_t teamLives, killLimit;
    int32_t altPort, teamRequest, teamCount, startDelay, destroyBuildings, requireLogin, oneShotOneKill,
        fatBullets, hostExtra, lanMode, customSkins;
    char serverMessage[RUN_SERVER_MSG];
    int32_t minPing, doMinPing, maxPing, doMaxPing, dirtyUpstream, dirtyUpstreamPost, friendlyKills,
        deathMessages, timeLimit, replay, flagReturnTime, timeout, kothLimit, verbose, sendPlayerList,
        teamChangeTime, ping;
    // No character abilities, no recoil, no cross-hair spread, no scope drift,
    // map position icons, wind, dropped weapons disappear, no dropped
    // weapons, no respawn with primary.
    int32_t rules[9];

    char gameName[RUN_TEXT];
    char gameTitle[RUN_TEXT]; // the mission's name
    char hostPassword[RUN_TEXT];
    char country[4];
    char message[RUN_TEXT + 1];
    char teamPassword[RUN_PASSWORD], redPassword[RUN_PASSWORD], bluePassword[RUN_PASSWORD],
        yellowPassword[RUN_PASSWORD], violetPassword[RUN_PASSWORD];
    int32_t cookieLengths[2]; // the online game's two cookie buffers, 0 otherwise
};
extern RunSettings_t RunSettings;

// Clears RunSettings (program start, tests).
void gamestart_Reset();
// The built-in load-out list of a network character type (5..8; others are
// first kept within 5..8): lists 1..4.
int32_t gamestart_LoadoutListOfType(int32_t characterType);
// The running game's load-out text and allowed table, as the game start
// takes them (also on a restart in place).
void gamestart_CopyLoadout();
// Auto-reload as the running game has it: the applied setting, or before any
// game the pilot's own (on without a pilot).
int32_t gamestart_AutoReload();
