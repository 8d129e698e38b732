// What the tests of people, weapons, missions and sessions share: the role
// this machine plays in a game, the settings and test clock a session starts
// from, and a clean world (pools, item definitions, object words, actions,
// weapon table and the local player) with blank weapon records to fill.
#pragma once
#include <cstdint>

struct WeaponType;

// NetGame, LocalServer and ServerHasPlayer in one call: single player is
// (0, 1, 1), a remote client (1, 0, 0), a host with its own player (1, 1, 1).
void worldtest_SetRole(int32_t netGame, int32_t localServer, int32_t serverHasPlayer);

// The test clock at clockMs, the game settings at their defaults and the
// role given. worldtest_EndSession clears the role and gives the real clock
// back.
void worldtest_StartSession(uint32_t clockMs, int32_t netGame, int32_t localServer, int32_t serverHasPlayer);
void worldtest_EndSession();

// The program heaps, the object pools at a fixed address, no item
// definitions, fresh object words and actions, an empty weapon table, a reset
// local player, no game rules, a carry limit of 1000 for every ammunition
// class and the error log on and emptied. 0, or -1 when the pools cannot be
// made. worldtest_EndWorld turns the log off and frees what the start made.
int worldtest_StartWorld();
void worldtest_EndWorld();

// WeaponTable[id] zeroed but for its name, category and rank.
WeaponType* worldtest_Weapon(int32_t id, const char* name, int32_t category, int32_t rank);

struct MissionHeader;
// A fixture terrain for missions the tests start, in the working folder:
// "qt.trn" names the three maps a definition must name, a grey 1024 x 1024
// "c.tga" is its colour map (a missing one is a load error) and "m.smp" the
// shadow-map cache of a mission file named "m" (so no start marches it). The
// header is given the terrain's name. false when a file cannot be written.
bool worldtest_FixtureTerrain(MissionHeader* header);

struct ByteBuffer;
struct ModelResource;
// A box model from (x0, y0, z0) to (x1, y1, z1) in world units, written by
// our model writer as a 3DI file into `file` (initialised here) and read
// back into `res`: its collision part is the box with six axis planes. 0, or
// -1 when it cannot be written or read. The caller frees both.
int worldtest_BoxModel(ByteBuffer* file, ModelResource* res, const float lo[3], const float hi[3]);

struct Dcb;
struct ItemDef;
// The next slot of a pool (its used count raised) in use with that
// definition and its hit points, standing at (x, y, z) (16.16) with yaw 0,
// its transform built.
// The rounds live in the ring, and the live one in the highest slot (null
// when none): the round a test made last while the ring has not wrapped.
int32_t worldtest_LiveRounds();
Dcb* worldtest_LastRound();
Dcb* worldtest_PutObject(Dcb* pool, int32_t* used, ItemDef* def, int32_t x, int32_t y, int32_t z);
