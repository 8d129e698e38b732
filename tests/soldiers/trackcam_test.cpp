// The follow camera: what a new target and a change of mode set, how the
// orbit round a dead body narrows, where the chase camera sits (behind the
// look point, pulled in before a wall, above the terrain and the water), the
// per-update smoothing and the first-person view.
#include <gtest/gtest.h>

#include "core/gamestate.h"
#include "soldiers/player.h"
#include "soldiers/trackcam.h"
#include "support/queryworld.h"
#include "terrain/env.h"
#include "world/dcb.h"
#include "world/tick.h"

namespace {

const int32_t ONE = 0x10000;
const int32_t LOOK = 0x2000; // the look point lies 0.125 off the focus on every axis
const BinAngle DEG90 = 0x40000000u;

class TrackCam : public QueryWorldTest
{
protected:
    Dcb* body = nullptr;
    void SetUp() override
    {
        QueryWorldTest::SetUp();
        player_Reset();
        body = P(0, 1, 0);
        LocalPlayer.body = body;
        trackcam_Reset();
        FollowCamState = FollowCam_t {};
        WorldTick.nearUsed = 0;
        CommandTick = 0;
    }
    void TearDown() override
    {
        trackcam_Reset();
        FollowCamState = FollowCam_t {};
        player_Reset();
        QueryWorldTest::TearDown();
    }
    // The chase camera on the body with no pitch offset, so the orbit is
    // level and the look point is the body's position + 0.125 on each axis.
    void LevelChase(int32_t distance)
    {
        trackcam_SetTarget(body, TRACKCAM_CIRCLE);
        FollowCamState.pitchOffset = 0;
        FollowCamState.distance = distance;
    }
    FixedVec Look() const { return { body->place.x + LOOK, body->place.y + LOOK, body->place.z + LOOK }; }
};

TEST_F(TrackCam, ANewTargetStartsTheOrbitAfreshAndAModeChangeKeepsIt)
{
    body->place.yaw = 0x12345678u;
    trackcam_SetTarget(body, TRACKCAM_OWN_VIEW);
    const FollowCam_t& c = FollowCamState;
    EXPECT_EQ(c.target, body);
    EXPECT_EQ(c.mode, 0);
    EXPECT_EQ(c.yawOffset, 0u);
    EXPECT_EQ(c.pitchOffset, 0x4000000u);
    EXPECT_EQ(c.distance, 0x30000);
    EXPECT_EQ(c.focus.x, body->place.x);
    EXPECT_EQ(c.focus.z, body->place.z);
    EXPECT_EQ(c.targetYaw, 0x12345678u);
    EXPECT_EQ(FollowCameraOn, 1);

    // The same object in another mode keeps what the camera keys set.
    FollowCamState.yawOffset = 0x100;
    FollowCamState.distance = 0x50000;
    trackcam_SetTarget(body, TRACKCAM_CIRCLE);
    EXPECT_EQ(c.mode, 1);
    EXPECT_EQ(c.yawOffset, 0x100u);
    EXPECT_EQ(c.distance, 0x50000) << "a living body keeps its distance";

    trackcam_SetTarget(nullptr, TRACKCAM_OWN_VIEW);
    EXPECT_EQ(c.target, body);
    EXPECT_EQ(c.mode, 1);

    Dcb* other = P(1, 1, 5);
    trackcam_SetTarget(other, TRACKCAM_CIRCLE);
    EXPECT_EQ(c.target, other);
    EXPECT_EQ(c.distance, 0x30000);
    EXPECT_EQ(c.yawOffset, 0u);

    trackcam_Reset();
    EXPECT_EQ(c.target, nullptr);
    EXPECT_EQ(c.mode, 0);
    EXPECT_EQ(c.distance, 0);
    EXPECT_EQ(c.pitchOffset, 0u);
    EXPECT_EQ(FollowCameraOn, 0);
}

TEST_F(TrackCam, TheOrbitRoundADeadBodyStartsAtTenAndNarrowsToThree)
{
    trackcam_SetTarget(body, TRACKCAM_OWN_VIEW);
    body->flags |= DCB_NOT_ALIVE;
    trackcam_SetTarget(body, TRACKCAM_CIRCLE);
    EXPECT_EQ(FollowCamState.distance, 0xA0000);
    // 1.0 a frame down to 7.0, then an eighth of what is left above 3.0.
    const int32_t expected[] = { 0x90000, 0x80000, 0x70000, 0x68000, 0x61000 };
    for (int32_t d : expected) {
        trackcam_Update();
        EXPECT_EQ(FollowCamState.distance, d);
    }
    for (int i = 0; i < 200; i++)
        trackcam_Update();
    EXPECT_EQ(FollowCamState.distance, 0x30000) << "the last eight raw units snap to 3.0";

    // First person leaves the distance alone.
    trackcam_SetTarget(body, TRACKCAM_OWN_VIEW);
    FollowCamState.distance = 0x90000;
    trackcam_Update();
    EXPECT_EQ(FollowCamState.distance, 0x90000);
}

TEST_F(TrackCam, WithoutNearObjectsTheChaseCameraSitsTheDistanceBehindTheLookPoint)
{
    LevelChase(3 * ONE);
    trackcam_Update();
    const FixedVec L = Look();
    const Orient& v = FollowCamState.place;
    EXPECT_EQ(v.x, L.x - 3 * ONE);
    EXPECT_EQ(v.y, L.y);
    EXPECT_EQ(v.z, L.z);
    EXPECT_EQ(v.yaw, 0u);
    EXPECT_EQ(v.pitch, 0u);
    EXPECT_EQ(v.roll, 0u);

    // Turned a quarter to the left by the camera keys: the look point turns
    // with the orbit (0.125 back along x), the camera stands on the right
    // (-y) and looks along +y.
    FollowCamState.yawOffset = DEG90;
    trackcam_Update();
    EXPECT_NEAR(v.x, body->place.x - LOOK, 2);
    EXPECT_NEAR(v.y, body->place.y + LOOK - 3 * ONE, 2);
    EXPECT_NEAR((double)(int32_t)(v.yaw - DEG90), 0, 1 << 12);
}

TEST_F(TrackCam, TheChaseCameraStaysAboveTheTerrainOutdoorsAndAboveTheWaterWhileTheBodyIs)
{
    // Ground at 10.0 over the map; the body (at 2.0) is inside the hill.
    ASSERT_EQ(terraintest_Flat(10), 0);
    LevelChase(3 * ONE);
    trackcam_Update();
    EXPECT_EQ(FollowCamState.place.z, 10 * ONE + ONE / 4);
    EXPECT_LT((int32_t)FollowCamState.place.pitch, 0) << "it looks down at the body";
    // Indoors only the floor at 0 holds it.
    body->flags |= DCB_INDOORS;
    trackcam_Update();
    EXPECT_EQ(FollowCamState.place.z, Look().z);
    body->flags &= ~DCB_INDOORS;
    ASSERT_EQ(terraintest_Flat(0), 0);

    // Pitched 30 degrees, the camera would sit 1.5 below the look point.
    LevelChase(3 * ONE);
    FollowCamState.pitchOffset = 0x15555555u;
    body->place.z = 6 * ONE;
    FollowCamState.focus.z = body->place.z;
    EnvSettings.waterHeight = 5 * ONE;
    trackcam_Update();
    EXPECT_EQ(FollowCamState.place.z, 5 * ONE + ONE / 4);
    // A body under the surface takes the camera under with it.
    body->place.z = 5 * ONE;
    FollowCamState.focus.z = body->place.z;
    trackcam_Update();
    EXPECT_LT(FollowCamState.place.z, 5 * ONE - ONE);
    EXPECT_GE(FollowCamState.place.z, ONE / 4);
}

TEST_F(TrackCam, TheChaseCameraIsPulledInBeforeAWallBehindTheBody)
{
    // A 2-unit box whose near face lies 1.5 behind the body (x -3.5..-1.5).
    Dcb* wall = D(0, &building, -2.5);
    ASSERT_NE(wall, nullptr);
    world_BuildNearList(body);
    ASSERT_GT(body->near_count, 0);
    LevelChase(3 * ONE);
    trackcam_Update();
    const FixedVec L = Look();
    const int32_t behind = FollowCamState.place.x - L.x;
    const int32_t face = wall->place.x + ONE;
    EXPECT_LE(behind, -ONE / 4) << "at least 0.25 behind the look point";
    EXPECT_GE(FollowCamState.place.x - ONE / 4, face - ONE / 64) << "its sphere stays out of the wall";
    EXPECT_LE(FollowCamState.place.x, face + ONE / 2) << "no nearer than where it first touched";

    // A near box off to the side touches nothing: the camera sits at the last
    // test point, 2.75 behind (the test points stop short of 3.0).
    world_Clear();
    WorldTick.nearUsed = 0;
    body = P(0, 1, 0);
    LocalPlayer.body = body;
    ASSERT_NE(D(0, &building, -2, 3), nullptr);
    world_BuildNearList(body);
    ASSERT_GT(body->near_count, 0);
    LevelChase(3 * ONE);
    trackcam_Update();
    EXPECT_EQ(FollowCamState.place.x, Look().x - 11 * ONE / 4);

    // Below 0.5 the camera is the look point itself.
    FollowCamState.distance = ONE / 4;
    trackcam_Update();
    EXPECT_EQ(FollowCamState.place.x, Look().x);
}

TEST_F(TrackCam, EachUpdateEasesTheFocusAndFollowsTheBodysMovement)
{
    trackcam_SetTarget(body, TRACKCAM_OWN_VIEW);
    const FixedVec start = FollowCamState.focus;
    body->prev_place = body->place;
    body->place.x += 655; // 0.01 unit this update
    body->place.yaw = 0x20000000u;
    LocalPlayer.viewRequest = 0x10; // camera left
    cam_FollowStep();
    const FollowCam_t& c = FollowCamState;
    // A quarter of the way (rounded) to the body's eyes: before its first
    // tick keeps a head offset, a standing body's, 0.75 above its root.
    EXPECT_EQ(c.focus.x, start.x + ((655 + 4) >> 2));
    EXPECT_EQ(c.focus.y, start.y + 1);
    EXPECT_EQ(c.focus.z, start.z + ((0xC000 + 4) >> 2));
    EXPECT_EQ(c.lastMove[0], 655 * 256);
    EXPECT_EQ(c.sway[0], (-655 * 256 + 16) >> 5);
    EXPECT_EQ(c.sway[1], 16 >> 5);
    EXPECT_EQ(c.yawOffset, (BinAngle)-0x1000000);
    EXPECT_EQ(c.targetYaw, 0x20000000u);

    // Standing still, the sway gives back toward the last movement.
    body->prev_place = body->place;
    LocalPlayer.viewRequest = 0x40;
    cam_FollowStep();
    EXPECT_EQ(c.sway[0], -5240 + ((655 * 256 + 5240 + 16) >> 5));
    EXPECT_EQ(c.yawOffset, 0u);

    // A teleport of 40000 units saturates instead of overflowing.
    body->prev_place = body->place;
    body->place.x = 0x7FFF0000;
    body->prev_place.x = -0x7FFF0000;
    cam_FollowStep();
    EXPECT_EQ(c.lastMove[0], INT32_MAX);
}

TEST_F(TrackCam, TheFirstPersonViewIsAtTheEyesWithoutShakeUnlessHit)
{
    body->place.yaw = 0x1000;
    body->place.pitch = 0x2000;
    body->lean = 0x4000;
    // The head offset the person tick keeps: crouched and leaning a little.
    body->body_offset = { 0x300, -0x200, 0x6000 };
    trackcam_SetTarget(body, TRACKCAM_OWN_VIEW);
    trackcam_Update();
    const Orient& v = FollowCamState.place;
    EXPECT_EQ(v.x, body->place.x + 0x300);
    EXPECT_EQ(v.y, body->place.y - 0x200);
    EXPECT_EQ(v.z, body->place.z + 0x6000);
    EXPECT_EQ(v.yaw, 0x1000u);
    EXPECT_EQ(v.pitch, 0x2000u);
    EXPECT_EQ(v.roll, 0x1000u) << "a quarter of the lean";

    // A hit shakes the angles, never the position.
    LocalPlayer.hitShake = 64;
    bool moved = false;
    for (int i = 0; i < 8; i++) {
        CommandTick = i;
        trackcam_Update();
        moved = moved || v.yaw != 0x1000u || v.pitch != 0x2000u;
        EXPECT_EQ(v.z, body->place.z + 0x6000);
    }
    EXPECT_TRUE(moved);

    // A thing that is not a person is seen from 1.0 above it.
    Dcb* crateObject = D(0, &crate, 4);
    LocalPlayer.hitShake = 0;
    trackcam_SetTarget(crateObject, TRACKCAM_OWN_VIEW);
    trackcam_Update();
    EXPECT_EQ(v.z, crateObject->place.z + ONE);
    EXPECT_EQ(v.yaw, crateObject->place.yaw);

    // No local body: no camera.
    LocalPlayer.body = nullptr;
    trackcam_Update();
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(v.z, 0);
}

} // namespace
