// Scripted transport helicopters: a mission action starts a run in which two
// bearers fetch a body. By air, a transport helicopter made for the run
// flies in from 600.0 units east, lands beside a keyed marker, waits while
// the bearers carry the body to it, climbs away and, 30.0 units short of its
// departure point, disappears with the body and the bearers. On foot the
// bearers start at the marker and there is no helicopter. Each run is a
// small state machine stepped once a world update; it steers the helicopter
// only through its brain's order block, heading and messages, and the
// bearers only through their AI records' orders.
//
// The save section is 8 records of 13 little-endian words (52 bytes):
//   0 body   4 first bearer   8 second bearer   12 helicopter (object
//   indices from 1, 0 = none)   16 20 24 marker x, y, z (16.16)
//   28 landing heading   32 state   36 fetch flag   40 drag assignment
//   44 pause end (world tick)   48 record 0: the run count; others unused
#pragma once
#include <cstddef>
#include <cstdint>

struct Dcb;

enum : int32_t
{
    TRANSPORT_RUNS = 8,
    TRANSPORT_RECORD = 52,
    TRANSPORT_SECTION = TRANSPORT_RUNS * TRANSPORT_RECORD, // 416
    TRANSPORT_BEARER1_ITEM = 4529,
    TRANSPORT_BEARER2_ITEM = 4520,
    TRANSPORT_HELI_ITEM = 1281,
    TRANSPORT_MARKER_ITEM = 6088,
    TRANSPORT_BEARER1_ID = 12000,
    TRANSPORT_BEARER2_ID = 12001,
    TRANSPORT_HELI_ID = 11000,
};

// The run's states
enum : int32_t
{
    TRST_FETCH = 0, // the first bearer walks to the body
    TRST_PAUSE = 1, // 310 ticks at the body
    TRST_CARRY = 2, // to the helicopter
    TRST_BOARDED = 3,
    TRST_INBOUND = 4, // the helicopter flies toward the marker
    TRST_APPROACH = 5, // slowly over the last 40.0
    TRST_LANDING = 6,
    TRST_LIFTOFF = 7,
    TRST_DEPARTURE = 8,
    TRST_ENDED = 9,
};

struct TransportRun
{
    Dcb* body;
    Dcb* bearer1;
    Dcb* bearer2;
    Dcb* heli; // null for a run on foot
    int32_t marker_x, marker_y, marker_z;
    int32_t landing_heading; // BinAngle
    int32_t state;
    int32_t fetch_flag; // kept in saves, read by nothing
    int32_t drag; // 1: the first bearer drags the body
    int32_t pause_end; // world tick; 0 = the pause has not started
};
extern TransportRun TransportRuns[TRANSPORT_RUNS];
extern int32_t TransportRunCount;

// Mission start: no runs.
void transport_Reset();
// Loads the models of the bearers and the helicopter (the mission start
// calls it when an event of the mission can start a run).
void transport_MissionSetup();
// Mission action 39, sub-types 1 and 2: a run for the person with that
// mission id to the keyed marker. Nothing when either is missing or 8 runs
// exist.
void transport_StartOnFoot(int32_t bodyMissionId, int32_t markerKey);
void transport_StartByAir(int32_t bodyMissionId, int32_t markerKey);
// 1 while any run exists.
int transport_AnyActive();
// Once a world update, after the world tick: steps every run; a run that
// ended leaves the table at the next pass.
void transport_Tick();
void transport_StepRun(TransportRun* run);

// The save section: out holds TRANSPORT_SECTION bytes.
void transport_Save(uint8_t* out);
// 0, or -1 (the runs unchanged) when the bytes are no section this mission
// can take: a wrong size, a count above 8, a state outside 0..9 or an
// object index outside the pools.
int transport_CheckSection(const uint8_t* bytes, size_t size);
// Null changes nothing; the bytes must have passed the check.
void transport_Load(const uint8_t* bytes);
// The section's hooks in the saved game.
void transport_InstallSaveSection();
