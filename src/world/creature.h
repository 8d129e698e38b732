// Event handlers of the things that watch, move about or take hits like
// living things: searchlights that sweep and track intruders ("slgt"), gull
// flocks ("sgul"), biting fish ("prnh"), the animal that walks and swims
// ("peng"), people ("org0", "org1") and player bodies ("plyr"). They decide;
// their movers (world/move.h) turn and move them.
#pragma once
#include <cstdint>

struct Dcb;
struct ItemAiData;

enum
{
    SEARCH_HALF_WIDTH = 0x20000000, // 45 degrees either side of the sweep centre
    SEARCH_FIELD = 0x10000000, // 22.5 degrees: the widest a person may be off
    SEARCH_RANGE = 1000 * 65536, // people this far or farther are not seen
    SEARCH_TRACK_TICKS = 8,
    PERSON_SECONDARY_DEATH = 242, // the death animation of a round with a secondary effect
    PERSON_NO_DISMEMBER = 0x800000, // item attribute NoDismember
    ANIMAL_SPEED = 0x8000, // wanted speed on a path: half a unit a second
};

// The animal's water states (its class word 4).
enum
{
    ANIMAL_WALKING = 0,
    ANIMAL_DIVING = 1, // jumped off the shore, falling into the water
    ANIMAL_SWIMMING = 2,
    ANIMAL_LEAPING = 3, // out of the water onto the shore ahead
    ANIMAL_LANDING = 4, // righting itself on the ground
};

// The sounds, effects and ammunition the creatures use by name.
inline constexpr const char* GULL_DEATH_SOUND = "GULL_DEATH";
inline constexpr const char* GULL_CALL_SOUND = "GULL_CALL";
inline constexpr const char* ANIMAL_DEATH_SOUND = "ANIMAL_DEATH";
inline constexpr const char* ANIMAL_SPLASH_EFFECT = "Effect_WaterSplash";
inline constexpr const char* ANIMAL_SPLASH_SOUND = "ANIMAL_SPLASH";
inline constexpr const char* FISH_BLOOD_EFFECT = "Effect_BullVFlesh";
inline constexpr const char* FISH_BITE_SOUND = "FISH_BITE";
inline constexpr const char* FISH_BITE_AMMO = "fishbite";

// The searchlight's scan: the person most worth spotting and its score
// (16.16), or null when nobody qualifies.
Dcb* obj_SearchlightScan(Dcb* light, int32_t* score);
void obj_SearchlightEvent(Dcb* light, int32_t event, int32_t argument);
// Gulls fly in flocks of their kind and side: the first circles at cruise
// height, the others take places either side of its track.
void obj_GullEvent(Dcb* gull, int32_t event, int32_t argument);
// Fish swim their path a little under the water, and go for people at the
// surface whom they see within their view cone; a bite is an impact of the
// bite ammunition.
void obj_FishEvent(Dcb* fish, int32_t event, int32_t argument);
// The person most worth going for and its score (16.16), or null.
Dcb* obj_FishScan(Dcb* fish, int32_t* score);
void obj_FishAttack(Dcb* fish);
// Sets the fish's vertical acceleration to bring it into the band of heights
// low .. low + band (16.16); an eighth as hard when not fast.
void obj_FishDepth(Dcb* fish, int32_t low, int32_t band, int32_t fast);
// The animal walks its path, jumps into the water where the ground ahead
// drops under it, swims, and leaps out where the ground ahead rises over it.
void obj_AnimalEvent(Dcb* animal, int32_t event, int32_t argument);
void obj_PersonEvent(Dcb* person, int32_t event, int32_t argument);
void obj_PlayerBodyEvent(Dcb* body, int32_t event, int32_t argument);

// The bits a hit on body part k (1..31) breaks off a person.
uint32_t obj_PersonHitMask(int32_t part);
// A fresh AI record's tracking counter, countdowns, timers, remembered
// target and bite cooldown: nothing of the record's last owner.
void ai_ClearExtra(const ItemAiData* ai);
// The think timer becomes n and the AI timers advance by n.
void ai_AdvanceTimers(Dcb* object, int32_t n);
