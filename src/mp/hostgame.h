// The hosted game's settings that scoring and the match information read.
// Least form until the server's game settings are built: plain values the
// server (or a test) fills.
#pragma once
#include <cstdint>

enum
{
    HOST_SERVER_NAME = 64,
    HOST_FIELDS = 24,
};

struct HostGameSettings
{
    char serverName[HOST_SERVER_NAME];
    char missionName[HOST_SERVER_NAME]; // the mission header's name, set when the mission loads
    int32_t gameType; // GameType 0..9
    int32_t maxPlayers;
    int32_t killLimit; // also the flag limit of flag games
    int32_t zoneTime;
    int32_t blueTargets, redTargets;
    int32_t redFlags, blueFlags;
    int32_t timeLimit;
    uint32_t startTime; // milliseconds of the system clock when the game began
};
extern HostGameSettings HostGame;

// The statistics fields the score messages carry.
struct ServerField
{
    int32_t id;
    uint8_t value;
};
extern int32_t ServerFieldCount;
extern ServerField ServerFields[HOST_FIELDS];
