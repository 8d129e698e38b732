// Transport runs on the mission tests' pools (a person, a vehicle, a
// building and the keyed marker definition; no bearer or helicopter items,
// so a run's spawns make nothing): a start needs the body and the keyed
// marker and a free slot of 8; the driver removes an ended run on its next
// pass, keeping the others' order, and steps the run moved into the freed
// slot in the same pass; a run on foot whose bearer is missing pauses 310
// ticks and then ends, removing the body; the save section's words.
#include "ai/transport.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ai/aivbrain.h"
#include "core/bytes.h"
#include "mission/poolfixture.h"
#include "world/tick.h"

namespace {

const int32_t U = 65536;

class TransportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(pools_Start(), 0);
        aiveh_ResetAll();
        transport_Reset();
        WorldTick.tickCount = 1000;
        marker = pools_Put(PDEF_MARKER, 0, 0, 0, 70 * U, 80 * U, 3 * U);
        marker->class_words_b[0] = 5;
    }
    void TearDown() override
    {
        transport_Reset();
        aiveh_ResetAll();
        pools_End();
    }
    void Ticks(int n)
    {
        for (int i = 0; i < n; i++) {
            transport_Tick();
            WorldTick.tickCount++;
        }
    }
    Dcb* marker = nullptr;
};

TEST_F(TransportTest, AStartNeedsTheBodyTheKeyedMarkerAndAFreeSlot)
{
    pools_Person(700, 4, 1);
    Dcb* other = pools_Put(PDEF_BUILDING, 0, 0, 0);
    other->class_words_b[0] = 6; // a key, but no keyed marker
    transport_StartOnFoot(701, 5);
    transport_StartByAir(700, 6);
    transport_StartByAir(700, 7);
    EXPECT_EQ(TransportRunCount, 0) << "no body, a key no marker has";
    EXPECT_EQ(transport_AnyActive(), 0);
    for (int i = 0; i < 8; i++)
        transport_StartByAir(700, 5);
    EXPECT_EQ(TransportRunCount, 8);
    transport_StartOnFoot(700, 5);
    EXPECT_EQ(TransportRunCount, 8) << "a ninth start is ignored";
    EXPECT_EQ(transport_AnyActive(), 1);
    const TransportRun& r = TransportRuns[7];
    EXPECT_EQ(r.state, TRST_INBOUND);
    EXPECT_EQ(r.marker_x, 70 * U);
    EXPECT_EQ(r.marker_y, 80 * U);
    EXPECT_EQ(r.marker_z, 3 * U);
    EXPECT_EQ(r.heli, nullptr) << "no helicopter item: no helicopter, no bearers";
    EXPECT_EQ(r.bearer1, nullptr);
}

TEST_F(TransportTest, AnEndedRunLeavesAtTheNextPassAndTheRunMovedUpIsSteppedInIt)
{
    Dcb* bodies[3] = { pools_Person(10, 4, 1), pools_Person(11, 4, 1), pools_Person(12, 4, 1) };
    for (Dcb* b : bodies)
        transport_StartByAir(b->mission_id, 5);
    ASSERT_EQ(TransportRunCount, 3);
    TransportRuns[1].state = TRST_ENDED;
    TransportRuns[2].state = TRST_BOARDED; // steps to lift-off
    Ticks(1);
    ASSERT_EQ(TransportRunCount, 2);
    EXPECT_EQ(TransportRuns[0].body, bodies[0]);
    EXPECT_EQ(TransportRuns[1].body, bodies[2]) << "the others keep their order";
    EXPECT_EQ(TransportRuns[1].state, TRST_LIFTOFF) << "stepped in the pass that freed the slot";
    // A run without a helicopter goes on through its departure and ends;
    // the next pass frees its slot, and a new start takes it.
    Ticks(2);
    EXPECT_EQ(TransportRuns[1].state, TRST_ENDED);
    EXPECT_EQ(bodies[2]->type_index, 0) << "the body is removed with the run";
    Ticks(1);
    EXPECT_EQ(TransportRunCount, 1);
    transport_StartOnFoot(10, 5);
    EXPECT_EQ(TransportRunCount, 2);
}

TEST_F(TransportTest, WithoutAFirstBearerTheRunPausesThenEndsWithoutADrag)
{
    Dcb* body = pools_Person(700, 4, 1);
    transport_StartOnFoot(700, 5);
    ASSERT_EQ(TransportRunCount, 1);
    EXPECT_EQ(TransportRuns[0].state, TRST_FETCH);
    Ticks(1);
    EXPECT_EQ(TransportRuns[0].state, TRST_PAUSE) << "a missing bearer counts as dead";
    EXPECT_EQ(TransportRuns[0].drag, 0) << "nobody drags the body";
    EXPECT_EQ(TransportRuns[0].fetch_flag, 1);
    const uint32_t entry = WorldTick.tickCount;
    Ticks(1);
    EXPECT_EQ(TransportRuns[0].pause_end, (int32_t)entry + 310);
    while (WorldTick.tickCount <= entry + 310) {
        ASSERT_EQ(TransportRuns[0].state, TRST_PAUSE) << "tick " << WorldTick.tickCount - entry;
        Ticks(1);
    }
    Ticks(1);
    EXPECT_EQ(TransportRuns[0].state, TRST_CARRY) << "the first step past the pause's end";
    Ticks(4);
    EXPECT_EQ(TransportRuns[0].state, TRST_ENDED);
    EXPECT_EQ(body->type_index, 0);
    EXPECT_NE(body->removed_index, 0) << "the body's slot keeps its guard";
}

TEST_F(TransportTest, TheSaveSectionHoldsEightRecordsOfThirteenWords)
{
    Dcb* body = pools_Person(700, 4, 1);
    transport_StartByAir(700, 5);
    TransportRun& r = TransportRuns[0];
    r.landing_heading = 0x42000000;
    r.pause_end = 1310;
    r.drag = 1;
    uint8_t bytes[TRANSPORT_SECTION];
    memset(bytes, 0xEE, sizeof bytes);
    transport_Save(bytes);
    const uint32_t words[13] = { (uint32_t)dcb_NetIndex(body) + 1, 0, 0, 0, 70u * U, 80u * U, 3u * U, 0x42000000,
        TRST_INBOUND, 0, 1, 1310, 1 };
    for (int k = 0; k < 13; k++)
        EXPECT_EQ(le_U32(bytes + 4 * k), words[k]) << "word " << k;
    for (int i = 1; i < TRANSPORT_RUNS; i++) {
        EXPECT_EQ(le_U32(bytes + i * TRANSPORT_RECORD + 32), (uint32_t)TRST_ENDED) << "an empty slot, record " << i;
        EXPECT_EQ(le_U32(bytes + i * TRANSPORT_RECORD + 48), 0u) << "only record 0 holds the count";
    }
    ASSERT_EQ(transport_CheckSection(bytes, sizeof bytes), 0);
    transport_Reset();
    transport_Load(bytes);
    EXPECT_EQ(TransportRunCount, 1);
    EXPECT_EQ(TransportRuns[0].body, body);
    EXPECT_EQ(TransportRuns[0].heli, nullptr) << "index 0 comes back as none";
    EXPECT_EQ(TransportRuns[0].landing_heading, 0x42000000);
    EXPECT_EQ(TransportRuns[0].pause_end, 1310);

    // What the reader refuses (the runs then stay as they are).
    const struct
    {
        size_t at;
        uint32_t value;
        const char* why;
    } bad[] = {
        { 48, 9, "a count above 8" },
        { 32, 10, "a state past 9" },
        { TRANSPORT_RECORD + 12, DCB_TOTAL + 1, "an object index past the pools" },
    };
    for (const auto& c : bad) {
        uint8_t copy[TRANSPORT_SECTION];
        memcpy(copy, bytes, sizeof copy);
        le_PutU32(copy + c.at, c.value);
        EXPECT_EQ(transport_CheckSection(copy, sizeof copy), -1) << c.why;
    }
    EXPECT_EQ(transport_CheckSection(bytes, sizeof bytes - 1), -1) << "a short section";
}

} // namespace
