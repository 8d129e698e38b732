// The fields a person keeps beside the object record's own. They belong to
// the people code (soldiers/, ai/) but live in the record, so a freed or
// reused slot starts with them zero. Fields the record already has by name
// are used there: position and angles (place), flags, definition, AI record,
// head offset (body_offset), previous position (prev_place), velocity, lean,
// team, hit points, mana, side, input bits (flags2), countdown (lifetime),
// owner slot, mounted object (mounted_on), last attacker (damage_source),
// platform (support), desired heading (dcb_Heading), shadow and face, think
// timer, near list, event function, attached effect and the animation
// controller (anim). The orientation words of the pose (body heading, slope
// pitch, kick, head tilt, torso and hip yaw, camera shake, aim point, threat,
// drag partner) are soldiers/pose.h's PersonPoseWords.
//
// The blocks below are the fields of the person tick, of decisions, of the
// player tick and of mounting.
#pragma once
#include <cstdint>

struct Dcb;

typedef void (*DcbPersonTickFn)(Dcb* person);

struct DcbPerson
{
    // ---- the person tick: animation, motion, death, respawn ----
    int32_t queued_anim; // next animation, taken when the current one ends; 0 = none
    int32_t current_anim; // the action state
    int32_t death_anim; // 0 = not chosen
    int32_t vertical_ease; // a quarter of the last ground correction
    int32_t death_tick; // world tick counter at death
    int32_t weapon_index; // weapon type (player) or ammunition being launched (AI)
    int32_t aim_pitch_target;
    int32_t torso_yaw_target;
    int32_t hip_yaw_target;
    int32_t aim_yaw_target;
    Dcb* last_target;
    Dcb* reaction_source; // what hit or disturbed the person
    int32_t alert_time; // counts down once every 64 updates
    int32_t station_point[3]; // gun position or climb point being approached
    int32_t spawn_point[4]; // x, y, z, heading of a respawn
    Dcb* look_object;
    Dcb* prev_look_object;
    int32_t event_ammo[4]; // event 4, primary, secondary, event 16 (AmmoDef indices, 0 = none)
    int16_t magazine; // rounds left before the reload animation
    int16_t respawns_left;
    uint8_t respawn_options; // bit 0: quick removal
    uint8_t fast_aim;
    uint8_t station_phase; // 0..7
    uint8_t station_index; // "E1".."E8"
    uint8_t mount_point4; // 1-based model points used by animation events
    uint8_t muzzle_point;
    uint8_t mount_point16;
    uint8_t burning; // 0 none, 1..4
    uint8_t turn_request;
    uint8_t engagement_mode; // movement mode of the last decision
    uint8_t cover; // use cover animations for the next decision
    int32_t zone_code; // building-cover code
    DcbPersonTickFn tick_fn; // the 4 ms function
    Dcb* ride_platform; // the platform seen last update, and where it stood
    int32_t ride_place[4]; // x, y, z, yaw

    // ---- decisions and the AI brain ----
    Dcb* order_object; // the gun an order 125 mans (its mission id is the order index)
    int32_t path_wait; // decisions left to wait at a marker
    uint8_t fire_request; // set by a decision: fire the primary ammunition this update

    // ---- the player tick: stances, rolls, jumps, swimming, zones ----
    int32_t last_weapon_shown; // the weapon-switch dip starts when it changes
    int32_t server_last_z; // server: a remote body's height when its last update ended
    int32_t server_fall_peak; // server: the fastest fall its reports showed since it left the ground
    uint8_t dip_counter;
    uint8_t dip2_counter;

    // ---- mounting: guns, vehicles and seats ----
    Dcb* seat_vehicle; // the object whose seat the person holds
    uint8_t seat_point; // 1-based model point of that seat, 0 = none
};
