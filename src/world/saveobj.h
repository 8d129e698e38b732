// A world object as a saved game keeps it: one 1460-byte record, its object
// links as 1-based indices into the pools (0 none), and the sections of the
// people, moving, static and marker pools made of them.
//
// Record, little-endian (bytes not listed are 0):
//   0 type index   4 place x, y, z, yaw, pitch, roll   28 flags
//   32 own index   36 mission id   40 removed word   44 work word
//   48 previous place (6 words)   72 velocity x, y, z and spin (6 words)
//   96 lean   100 i16 hit points   102 i16 mana   104 six i16 values
//   120 carried word when it is no object   124 four class words
//   140 class word   144 team   148 side   152 byte   154 i16 unit, weapon
//   160 protection   164 death tick   168 lifetime   176 two class words
//   184 think timer   188 destroy timer   192 seat number   196 timer
//   200 second flags   204 broken parts   208 carried object
//   212 link   220 mounted on   224 damage source   228 support, puller,
//   linked work object
//   240..459 the AI record when the object has one: 240 options, 244
//   order word, two bytes, two skills, two ratios, facing; 276 target; 280
//   turn angle, tracers; 292 three distances; 304 last shot frame; 308 home
//   x, y, z, yaw; 324 five times; 357 alert level; 396 path group, start;
//   404 navigation nodes (second, first); 444 AI name[16]
//   476 the object's own blocks (bounce, door, work storage, effect groups)
//   and, for people, the person's words (600..), the weapon words (780..)
//   and the animation controller (1000..1067)
//   1200 radius, body offset x, y, z, centre x, y, z, box radius   1232
//   the eight class words, for an object no mission placed (mission id 0)
//   1292 1 when a marker had an attached effect   1304 waypoint flag
//   1308 36 words from the part mask on
//   1452 per-tick routine: 0 none, 1..6 the death routines of unit types
//   5, 6, 7, 8, 1 and 3, 0xFFFF another   1456 0
// The class hooks of the item's disk function write over 1316..1407 (a
// power-up's over 600..607, which only a person's record uses).
#pragma once
#include <cstddef>
#include <cstdint>

struct Dcb;

// 1-based object index (0 for none or a pointer outside the pools) and back.
uint32_t saveobj_Index(const Dcb* object);
Dcb* saveobj_Object(uint32_t index);

// A class hook: direction 1 after the common part was written, 0 after it
// was restored.
typedef int (*SaveClassFn)(Dcb* object, uint8_t* record, int32_t direction);
// The hook of a disk-function name (up to 16 characters); a new name gets a
// new row. 0, or -1 when the table is full.
int saveobj_SetClassHook(const char* name, SaveClassFn hook);
SaveClassFn saveobj_ClassHook(const char* name);

// The people's class part (five links at 1340, 1388, 1392, 1396, 1404; the
// AI record made again when the type asks for one), for the class hooks
// that add to it.
int saveobj_OrganicClass(Dcb* object, uint8_t* record, int32_t direction);

// The record of an object, class part included.
void saveobj_Put(uint8_t* record, Dcb* object);
// Bounds a record against the running mission: its own index inside
// [first, first + count) of the pools, an item type of the table (or 0 for
// a removed object), every link inside the pools. 0, or -1 with a reason.
int saveobj_Check(const uint8_t* record, int32_t first, int32_t count, char* why, size_t whyCap);
// Brings back the object a checked record names. A slot that does not hold
// an object of the record's type (one made during play: a dropped weapon, a
// severed part, a planted charge) is made into a new object of that type
// first, as the game makes one, with the record's size and class words.
void saveobj_Restore(const uint8_t* record);

// The object sections (people, static, moving, markers) for the file.
void saveobj_InstallSections();
