// A soldier's face in the running game, as a player sees it: Range Day
// starts headless from WinMain under the OpenGL device at 1024 x 768, a
// patrolman is stood two units from the player's body (so his face is the
// nearest and gets the first face picture) and the camera is held half a
// unit in front of his face. His face shows the warped face picture: brows,
// eyes with their pupils, nose and mouth. Held at one expression the brows
// stay where they are; turned to SURPRISE the brows go up and the jaw drops.
// Then back at NORMAL, the mission script's action "nearface 5" (the player's
// nearest person, the patrolman, to SURPRISE) turns his face again: SURPRISE
// is pending for 80 changes and shown, and the picture shows the lifted
// brows.
// The pictures are taken a whole idle clip (two seconds) apart, so that the
// body stands in much the same pose in each.
// Turned away from the sun, his face lit only from behind and by the sky,
// it is not black: its skin, brows and eyes still show, darker.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/str.h"
#include "mission/script/wac.h"
#include "render/face.h"
#include "soldiers/player.h"
#include "soldiers/trackcam.h"
#include "support/gamerun.h"
#include "support/refshot.h"
#include "terrain/trnquery.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

const int32_t W = 1024, H = 768;
const int32_t U = 65536;
// A whole idle clip: 2 seconds of 16 ms updates, one a frame.
const int32_t kClip = 125;
const int32_t kFirst = 40, kSecond = kFirst + kClip, kSurprised = kSecond + kClip;
// The scripted expression is read 30 updates after the action, well within
// its 80 changes.
const int32_t kNormalAgain = kSurprised + kClip, kScripted = kNormalAgain + 30;
const int32_t kQuit = kScripted + 5;
// The face on the screen, the camera a unit in front of it: brows, eyes,
// nose and mouth, no background.
const RefShotRect kFace = { 432, 352, 551, 463 };
// Seen from the other side the head stands a little right of the middle.
const RefShotRect kBackFace = { 470, 352, 589, 463 };

struct RunResult
{
    int32_t gameFrames, menuFrames, read;
    int32_t faced; // the soldier has a face instance
    int32_t slotted; // it had the first face picture when each frame was read
    int32_t shown[3]; // the expression shown (current = next, blend done) at each frame
    double browRow[3]; // where the brows stand in each frame, pixels down the face
    int32_t skinPixels; // face pixels of the picture's skin colour
    RefShot normalShot, surprisedShot;
    int32_t actionFound; // the script's action table has "nearface"
    int32_t actionResult;
    int32_t pending, repeats; // the face's pending expression and its count then
    int32_t scriptedShown; // the expression shown a clip after the action
    double scriptedBrowRow;
    RefShot scriptedShot;
    // turned away from the sun: the face's mean brightness (sum of the three
    // channels) and its picture
    int32_t backlitMean;
    RefShot backlitShot;
};

bool g_backlit; // the second run: the soldier faces away from the sun

// The script's action as a mission script's line runs it: its row of the
// action table called with its number.
void RunNearFace(int32_t expression, RunResult* r)
{
    for (const ScriptKeyword& k : WacActions)
        if (str_ICmp(k.name, "nearface") == 0 && k.handler) {
            int32_t n = expression;
            WacCall call = {};
            static int32_t zero = 0;
            for (int32_t i = 0; i < WAC_MAX_ARGS; i++) {
                call.v[i] = &zero;
                call.s[i] = "";
            }
            call.v[0] = &n;
            call.count = 1;
            r->actionFound = 1;
            r->actionResult = k.handler(&call);
        }
}

RunResult g_run;

// The first patrolman (the person who is not the player).
Dcb* Soldier()
{
    for (int32_t i = 0; OItems && i < OItemCount; i++) {
        Dcb* o = &OItems[i];
        if (o->type_index && o->def && o->def->kind == ITEM_PERSON && o != LocalPlayer.body) return o;
    }
    return nullptr;
}

int32_t SkinPixels(const std::vector<uint32_t>& px, RefShotRect b)
{
    int32_t n = 0;
    for (int32_t y = b.y0; y <= b.y1; y++)
        for (int32_t x = b.x0; x <= b.x1; x++) {
            const uint32_t p = px[(size_t)y * W + x];
            const int32_t r = (int32_t)(p >> 16 & 255), g = (int32_t)(p >> 8 & 255), bl = (int32_t)(p & 255);
            // Skin: red over green over blue, clearly apart.
            n += r > g + 20 && g > bl + 10 && r > 90;
        }
    return n;
}

// The brows: the mean row of the dark pixels in the top 32 rows of the face
// (the pupils lie lower), -1 when there are none.
double BrowRow(const std::vector<uint32_t>& px, RefShotRect b)
{
    int64_t n = 0, sum = 0;
    for (int32_t y = b.y0; y < b.y0 + 32; y++)
        for (int32_t x = b.x0; x <= b.x1; x++) {
            const uint32_t p = px[(size_t)y * W + x];
            if ((int32_t)(p >> 16 & 255) + (int32_t)(p >> 8 & 255) + (int32_t)(p & 255) < 150) {
                n++;
                sum += y - b.y0;
            }
        }
    return n > 20 ? (double)sum / (double)n : -1.0;
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    RunResult& r = g_run;
    Dcb* s = Soldier();
    const Dcb* body = LocalPlayer.body;
    if (f >= 3 && s && body) {
        // Two units east of the player's body, facing west toward the sun
        // (yaw 180), the camera a unit in front of him at his eyes (1.675),
        // looking back east; in the backlit run facing east away from it,
        // the camera east of him looking west.
        s->place.x = body->place.x + 2 * U;
        s->place.y = body->place.y;
        s->place.z = polytrn_HeightAt(s->place.x, s->place.y);
        s->place.yaw = g_backlit ? 0 : (BinAngle)0x80000000u;
        s->velocity = FixedVec {};
        const Orient cam = { s->place.x + (g_backlit ? U : -U), s->place.y, s->place.z + (int32_t)(1.675 * U),
            g_backlit ? (BinAngle)0x80000000u : 0, 0, 0 };
        trackcam_SetFixedPlace(&cam);
    }
    FaceInstance* face = s ? model_FaceInstance(s->face) : nullptr;
    if (f == 3 && face) {
        r.faced = 1;
        // The pupils held in the middle, the expression NORMAL.
        face->forced[0] = face->forced[1] = 0.0f;
        face->forcedTicks = 1 << 20;
        face->defaultExpression = 0;
        face->pending = -1;
    }
    if (g_backlit) {
        if (f == kFirst) {
            std::vector<uint32_t> px = gamerun_ReadFrame(W, H);
            if (!px.empty()) {
                r.read++;
                r.browRow[0] = BrowRow(px, kBackFace);
                int64_t sum = 0;
                for (int32_t y = kBackFace.y0; y <= kBackFace.y1; y++)
                    for (int32_t x = kBackFace.x0; x <= kBackFace.x1; x++) {
                        const uint32_t p = px[(size_t)y * W + x];
                        const int32_t red = (int32_t)(p >> 16 & 255), green = (int32_t)(p >> 8 & 255),
                                      blue = (int32_t)(p & 255);
                        sum += red + green + blue;
                        // The skin's warm colour, in shade.
                        r.skinPixels += red > green + 8 && green > blue + 8 && red > 60;
                    }
                r.backlitMean = (int32_t)(sum / ((kBackFace.x1 - kBackFace.x0 + 1) * (kBackFace.y1 - kBackFace.y0 + 1)));
                r.backlitShot = refshot_Check(px, W, H, kBackFace, "face_backlit", 40);
            }
        }
        gamerun_QuitMission(f, kFirst + 5);
        gamerun_QuitMission(f, 3000);
        return;
    }
    if (f == kSecond + 1 && face) face->defaultExpression = model_FaceFindExpression("SURPRISE");
    if (f == kSurprised + 1 && face) face->defaultExpression = 0;
    if (f == kNormalAgain + 1) {
        RunNearFace(5, &r);
    }
    if (f == kScripted) {
        r.pending = face ? face->pending : -1;
        r.repeats = face ? face->repeats : -1;
        std::vector<uint32_t> px = gamerun_ReadFrame(W, H);
        if (!px.empty()) {
            r.scriptedShown = face && face->current == face->next && face->blend >= 1.0f ? face->current : -1;
            r.scriptedBrowRow = BrowRow(px, kFace);
            r.scriptedShot = refshot_Check(px, W, H, kFace, "face_script", 40);
        }
    }
    for (int k = 0; k < 3; k++) {
        if (f != (k == 0 ? kFirst : k == 1 ? kSecond : kSurprised)) continue;
        std::vector<uint32_t> px = gamerun_ReadFrame(W, H);
        if (px.empty()) continue;
        r.read++;
        r.slotted += face && face->hasSlot && face->slot == 0;
        r.shown[k] = face && face->current == face->next && face->blend >= 1.0f ? face->current : -1;
        r.browRow[k] = BrowRow(px, kFace);
        if (k == 0) {
            r.skinPixels = SkinPixels(px, kFace);
            r.normalShot = refshot_Check(px, W, H, kFace, "face_normal", 40);
        } else if (k == 2) {
            r.surprisedShot = refshot_Check(px, W, H, kFace, "face_surprise", 40);
        }
    }
    gamerun_QuitMission(f, kQuit);
    gamerun_QuitMission(f, 3000);
}

class FaceRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        g_backlit = false;
        gamerun_UseOpenGl(0);
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

TEST_F(FaceRun, TheNearestSoldiersFaceShowsItsExpressionAndChangesWithIt)
{
    gamerun_UseOpenGl(6);
    gamerun_Mission = "c1m1.bms";
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "facerun.run"));
    EXPECT_GT(r.gameFrames, kQuit - 1) << "the mission did not run";
    ASSERT_EQ(r.faced, 1) << "the patrolman has a face";
    ASSERT_EQ(r.read, 3);
    EXPECT_EQ(r.slotted, 3) << "the nearest face has the first face picture";
    EXPECT_EQ(r.shown[0], 0) << "NORMAL";
    EXPECT_EQ(r.shown[1], 0);
    EXPECT_EQ(r.shown[2], 5) << "SURPRISE";
    const int32_t pixels = (kFace.x1 - kFace.x0 + 1) * (kFace.y1 - kFace.y0 + 1);
    EXPECT_GT(r.skinPixels, pixels / 8) << "the face fills the middle of the picture";
    ASSERT_GE(r.browRow[0], 0.0) << "the brows show";
    ASSERT_GE(r.browRow[2], 0.0);
    // SURPRISE lifts the brows by 0.04 of the picture, an eighth of the
    // face's height on the screen: some 9 pixels here.
    EXPECT_LT(std::fabs(r.browRow[1] - r.browRow[0]), 2.0) << "one expression: the brows stay where they are";
    EXPECT_GT(r.browRow[0] - r.browRow[2], 5.0) << "SURPRISE lifts the brows: from row " << r.browRow[0] << " to "
                                                << r.browRow[2];
    // The script's action.
    ASSERT_EQ(r.actionFound, 1);
    EXPECT_EQ(r.actionResult, 0) << "the nearest person exists";
    EXPECT_EQ(r.pending, 5) << "SURPRISE pending";
    EXPECT_GT(r.repeats, 0) << "for 80 changes, not yet used up";
    EXPECT_LT(r.repeats, 80);
    EXPECT_EQ(r.scriptedShown, 5) << "SURPRISE shown";
    EXPECT_GT(r.browRow[0] - r.scriptedBrowRow, 5.0) << "the brows lifted: from row " << r.browRow[0] << " to "
                                                     << r.scriptedBrowRow;
    for (const RefShot& shot : { r.normalShot, r.surprisedShot, r.scriptedShot }) {
        EXPECT_EQ(shot.found, 1);
        EXPECT_LE(shot.differing, shot.pixels / 20);
    }
}

TEST_F(FaceRun, AFaceTurnedAwayFromTheSunIsNotBlack)
{
    g_backlit = true;
    gamerun_UseOpenGl(6);
    gamerun_Mission = "c1m1.bms";
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "facebacklit.run"));
    ASSERT_EQ(r.faced, 1) << "the patrolman has a face";
    ASSERT_EQ(r.read, 1);
    const int32_t pixels = (kBackFace.x1 - kBackFace.x0 + 1) * (kBackFace.y1 - kBackFace.y0 + 1);
    EXPECT_GT(r.backlitMean, 3 * 50) << "not black: a mean of more than 50 a channel";
    EXPECT_GT(r.skinPixels, pixels / 2) << "the skin's colour shows over most of the face";
    EXPECT_GE(r.browRow[0], 0.0) << "and the brows on it";
    EXPECT_EQ(r.backlitShot.found, 1);
    EXPECT_LE(r.backlitShot.differing, r.backlitShot.pixels / 20);
}

} // namespace
