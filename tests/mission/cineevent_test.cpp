// Cinematic events and their text file: the reader's shared values and
// blocks, the list's order, the events' ticks and the written form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/lineread.h"
#include "mission/cineevent.h"

namespace {

class CineEvents : public ::testing::Test
{
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        cine_DeleteAll();
        cine_ResetReader();
        CineList.tick = -1;
        CineList.primaryCamera = 0;
        CineEventHooks = CineEventHooks_t {};
        CineView = CineView_t {};
    }
    static int Read(const std::string& text)
    {
        return cine_ReadText(text.data(), text.size());
    }
    static std::vector<CineEvent*> Events()
    {
        std::vector<CineEvent*> v;
        for (CineEvent* e = CineList.head; e; e = e->next) v.push_back(e);
        return v;
    }
    static void TickTo(int32_t tick)
    {
        while (CineList.tick < tick) cine_TickEvents();
    }
};

const char* MissionTexts(const char* id)
{
    if (strcmp(id, "FOUR") == 0) return "one\ntwo\nthree\nfour";
    if (strcmp(id, "HELLO") == 0) return "Hello";
    return "";
}

TEST_F(CineEvents, TheReaderBuildsEachBlockFromItsSharedValues)
{
    const std::string file = "PRIMARYCAMERA_INDEX camera2\n"
                             "BEGIN imagefade\n"
                             " FLAGS RENDER_LAST\n"
                             " TICKS_START 5\n TICKS_DURATION 40\n PAUSETICKS 8\n"
                             " FADETYPE fadeout\n FADESOURCE RGB\n RGB 258, 16, 1\n"
                             " FILENAME \"a b.pcx\"\n"
                             "END\n"
                             "BEGIN TELETYPE\n TICKS_START 20\n TTID HELLO\n TEXT_POINT 40, 600\n FONTINDEX 2\nEND\n"
                             // No FONTINDEX: the value the teletype set is used.
                             "BEGIN TEXTFADE\n FLAGS RENDER_LAST\n TICKS_START 30\n TICKS_DURATION 90\n"
                             " TTID nothing\n TEXT_DIMENSION 1024 100\n FADEIN_TICKS 10\n FADEOUT_TICKS 20\nEND\n"
                             "BEGIN CHAPTERMARKER\n TICKS_START 100\n TICKS_DURATION 7\nEND\n"
                             "BEGIN MOVECAMERA\n TICKS_START 10\n TICKS_DURATION 100\n CINDEX CAMERA3\n"
                             " FOV 100\n CBEGIN 1.5, -2, 3, 90, 0, 0\n CEND 4, 5, 6, 180, 10, 0\n CURVE_TYPE 2\nEND\n"
                             "BEGIN MOVECAMERA\n TICKS_START 60\n CEND 0 0 0 0 0 0\n FOV 1234\nEND\n"
                             "BEGIN MOVEOBJECT\nEND\n"
                             "BEGIN LETTERBOX\n FADETYPE FADEIN\n TICKS_DURATION 9\nEND\n";
    CineEventHooks.text = MissionTexts;
    EXPECT_EQ(Read(file), 1) << "END of a MOVEOBJECT block stops the file";
    EXPECT_EQ(CineList.primaryCamera, 2);
    const std::vector<CineEvent*> ev = Events();
    ASSERT_EQ(ev.size(), 6u) << "the letterbox after MOVEOBJECT is not built";

    // Sorted by start: flight (0), image (5), flight (12), teletype, text, marker.
    const CineEvent* f1 = ev[0];
    EXPECT_EQ(f1->kind, CINE_MOVECAMERA);
    EXPECT_EQ(f1->start, 0);
    EXPECT_EQ(f1->duration, 62) << "100 shortened by the 38 cut off its start of -38";
    EXPECT_EQ(f1->delay, 38);
    EXPECT_EQ(f1->camIndex, 3);
    EXPECT_EQ(f1->fov, 5242880) << "CEND after FOV resets the field of view";
    EXPECT_EQ(f1->curve, 2);
    EXPECT_EQ(f1->generated, 1);
    EXPECT_EQ(f1->begin.place.x, 98304);
    EXPECT_EQ(f1->begin.place.y, -131072);
    EXPECT_EQ(f1->begin.place.yaw, 90u * 11930465u);
    EXPECT_EQ(f1->end.place.pitch, 10u * 11930465u);

    const CineEvent* img = ev[1];
    EXPECT_EQ(img->kind, CINE_IMAGEFADE);
    EXPECT_EQ(img->start, 5);
    EXPECT_EQ(img->duration, 40);
    EXPECT_EQ(img->pause, 8);
    EXPECT_EQ(img->fadeType, CINE_FADE_OUT);
    EXPECT_EQ(img->fadeSource, 1);
    EXPECT_EQ(img->colour, 0xFF021001u) << "each channel kept to its low byte";
    EXPECT_STREQ(img->fileName, "a b.pcx");
    EXPECT_EQ(img->flags, 0) << "an image fade takes no flags";

    const CineEvent* f2 = ev[2];
    EXPECT_EQ(f2->kind, CINE_MOVECAMERA);
    EXPECT_EQ(f2->start, 12);
    EXPECT_EQ(f2->fov, 1234) << "FOV after CEND keeps its value";
    EXPECT_EQ(f2->camIndex, 3) << "the camera index carries over from the last block";

    const CineEvent* tt = ev[3];
    EXPECT_EQ(tt->kind, CINE_TELETYPE);
    EXPECT_STREQ(tt->text, "Hello");
    EXPECT_EQ(tt->duration, 62 + 5 * 4) << "raised to the time the text takes to type";
    EXPECT_EQ(tt->font, 2);
    EXPECT_FLOAT_EQ(tt->x, 40);
    EXPECT_FLOAT_EQ(tt->y, 600);

    const CineEvent* tf = ev[4];
    EXPECT_EQ(tf->kind, CINE_TEXTFADE);
    EXPECT_EQ(tf->font, 2) << "the teletype's font index is still the reader's value";
    EXPECT_STREQ(tf->text, "nothing") << "a text id without a text shows itself";
    EXPECT_EQ(tf->flags, CINE_FLAG_RENDER_LAST);
    EXPECT_FLOAT_EQ(tf->x, 40) << "the point carries over too";
    EXPECT_FLOAT_EQ(tf->width, 1024);
    EXPECT_EQ(tf->fadeIn, 10);
    EXPECT_EQ(tf->fadeOut, 20);

    EXPECT_EQ(ev[5]->kind, CINE_CHAPTERMARKER);
    EXPECT_EQ(ev[5]->duration, 131) << "a marker lasts its start + 31";
}

TEST_F(CineEvents, HostileLinesAreCutAndBoundedNeverOverrun)
{
    const std::string longName(600, 'n'), longId(200, 'i');
    const std::string file = "END\nBEGIN TEXTFADE\nEND\n"; // END with no block stops at once
    EXPECT_EQ(Read(file), 1);
    EXPECT_TRUE(Events().empty());

    const std::string cut = "BEGIN IMAGEFADE\n FILENAME " + longName + "\n TICKS_START 2147483647\n"
                            " TICKS_DURATION 99999999999\nEND\n"
                            "BEGIN TELETYPE\n TTID " + longId + "\nEND\n"
                            "BEGIN EDITFADE\n CINDEX_BEGIN CAMERA9\n CINDEX_END camera1\nEND\n"
                            "BEGIN MOVECAMERA\n CBEGIN 1e30 -1e30 nan 4000000000 -4000000000 7\nEND\n";
    EXPECT_EQ(Read(cut), 0);
    const std::vector<CineEvent*> ev = Events();
    ASSERT_EQ(ev.size(), 4u);
    const CineEvent* img = ev.back();
    EXPECT_EQ(strlen(img->fileName), 255u);
    EXPECT_EQ(img->start, INT32_MAX);
    EXPECT_EQ(img->duration, INT32_MAX);
    int32_t first = 0, end = 0;
    cine_Span(&first, &end);
    EXPECT_EQ(end, INT32_MAX) << "the span stays inside 32 bits";
    for (const CineEvent* e : ev) {
        if (e->kind == CINE_TELETYPE) EXPECT_EQ(strlen(e->textId), 63u);
        if (e->kind == CINE_EDITFADE) {
            EXPECT_EQ(e->camBegin, 0) << "an unknown camera word changes nothing";
            EXPECT_EQ(e->camEnd, 1);
        }
    }
    // The events of a file with thousands of blocks stop at the list's size.
    std::string many;
    for (int i = 0; i < CINE_MAX_EVENTS + 10; i++) many += "BEGIN CHAPTERMARKER\nEND\n";
    Read(many);
    EXPECT_EQ(CineList.count, CINE_MAX_EVENTS);
}

TEST_F(CineEvents, LiveEventsStartTickAndFinishInListOrder)
{
    // Two at the same start keep their insertion order.
    CineEvent* a = cine_AddLetterbox(3, 0, CINE_FADE_IN);
    CineEvent* b = cine_AddLetterbox(3, 4, CINE_FADE_OUT);
    CineEvent* c = cine_AddLetterbox(1, 2, CINE_FADE_IN);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(Events(), (std::vector<CineEvent*> { c, a, b }));

    TickTo(3);
    // a (duration 0): Start, Tick and Finish all on tick 3 leave its bars shown;
    // b started after it on the same tick.
    EXPECT_FLOAT_EQ(b->level, 0.75f) << "b: level 1.0 - its step of 1/4";
    EXPECT_EQ(CineView.letterboxFading, 1);
    TickTo(7);
    EXPECT_EQ(CineView.letterboxFading, 0);
    EXPECT_EQ(CineView.letterboxShown, 0) << "b's finish on tick 7 takes the bars away";
}

TEST_F(CineEvents, TextsTypeAndFadeAsTheirTicksSay)
{
    CineEventHooks.text = MissionTexts;
    CineEvent* four = cine_AddTeletype(0, 0, "FOUR", 0, 0, 0);
    CineEvent* missing = cine_AddTeletype(0, 0, "GONE", 0, 0, 0);
    CineEvent* none = cine_AddTeletype(0, 0, "", 0, 0, 0);
    ASSERT_TRUE(four && missing && none);
    EXPECT_STREQ(four->text, "one\ntwo\nthree") << "cut at its third line break";
    EXPECT_EQ(four->duration, 62 + 13 * 4 + 2 * 12) << "4 a character, the line breaks 12 more";
    EXPECT_STREQ(missing->text, "GONE");
    EXPECT_STREQ(none->text, "!EMPTY_TTID");
    // Started on tick 0 with a countdown of 4, counted on ticks 0 to 3: the
    // first character shows on tick 4, the next every fifth tick, the third
    // ("e" of "one") on tick 14; the line break after it waits 12 more, so
    // it shows on tick 27 and "t" on tick 32.
    TickTo(3);
    EXPECT_EQ(four->shown, 0);
    TickTo(4);
    EXPECT_EQ(four->shown, 1);
    TickTo(14);
    EXPECT_EQ(four->shown, 3);
    TickTo(26);
    EXPECT_EQ(four->shown, 3);
    TickTo(27);
    EXPECT_EQ(four->shown, 4);
    TickTo(32);
    EXPECT_EQ(four->shown, 5);

    cine_DeleteAll();
    CineList.tick = -1;
    // 100 ticks, 10 in and 20 out: alpha 0.5 on its 5th live tick, 1.0 in
    // the middle, (100 - 89) / 20 on its 90th.
    CineEvent* f = cine_AddTextFade(0, 100, "HELLO", 0, 0, 10, 10, 0, 10, 20, 0);
    ASSERT_TRUE(f);
    EXPECT_STREQ(f->text, "Hello");
    TickTo(4);
    EXPECT_FLOAT_EQ(f->alpha, 0.5f);
    TickTo(50);
    EXPECT_FLOAT_EQ(f->alpha, 1.0f);
    TickTo(89);
    EXPECT_FLOAT_EQ(f->alpha, 11.0f / 20.0f);
}

TEST_F(CineEvents, CamerasFlyEasedAndCrossFadesSwitchHalfWay)
{
    CineCamera from {}, to {};
    to.place.x = 100 << 16;
    to.place.yaw = 90u * 11930465u;
    // Block start 48: the flight runs from tick 0 for 100 ticks on camera 1.
    ASSERT_TRUE(cine_AddMoveCamera(48, 100, 1, from, to, CINE_DEFAULT_FOV, 2, 0, CineAttach {}, CineAttach {}));
    ASSERT_TRUE(cine_AddEditFade(40, 20, 1, 2));
    TickTo(49);
    EXPECT_EQ(CineView.mainCamera, 1);
    EXPECT_EQ(CineView.secondCamera, 2);
    EXPECT_FLOAT_EQ(CineView.blend, 0.45f);
    TickTo(50);
    // Curve 2 (ease out): sin(0.5 x pi/2) = 0.7071 of the path at half-way.
    const Orient& c = CineView.cameras[1].place;
    EXPECT_NEAR(c.x / 65536.0, 70.71, 0.01);
    EXPECT_NEAR((int32_t)c.yaw / 11930465.0, 63.64, 0.05) << "the turn eased the same way";
    EXPECT_EQ(CineView.mainCamera, 2) << "the end camera from progress 0.5";
    EXPECT_EQ(CineView.secondCamera, 1);
    EXPECT_FLOAT_EQ(CineView.blend, 0.5f);
    TickTo(60);
    EXPECT_EQ(CineView.mainCamera, 2);
    EXPECT_EQ(CineView.secondView, 0);
    EXPECT_NEAR(cine_Ease(1, 0.5f), 0.2929f, 1e-4);
    EXPECT_NEAR(cine_Ease(3, 0.25f), 0.1464f, 1e-4);
}

// Before its first flight a camera holds where that flight begins (its
// record was empty: the world's origin, under the ground of an opening
// that fades in before the flight); between two flights it keeps the first
// one's end. A camera no flight moves is left alone.
TEST_F(CineEvents, ACameraHoldsAtItsFirstFlightsBeginningUntilItStarts)
{
    CineCamera high {}, low {}, later {}, other {};
    high.place = { 30 << 16, 10 << 16, 85 << 16, 195u * 11930465u, (BinAngle)(-20 * 11930465), 0 };
    low.place = { -120 << 16, -30 << 16, 70 << 16, 180u * 11930465u, 0, 0 };
    later.place = { 500 << 16, 500 << 16, 10 << 16, 0, 0, 0 };
    other.place = { 7 << 16, 8 << 16, 9 << 16, 0, 0, 0 };
    // Listed later-first: the earliest start is the first flight, not the
    // first listed. Block starts are 48 ticks ahead of the list's: these
    // flights start at ticks 100, 30 and 60.
    ASSERT_TRUE(cine_AddMoveCamera(148, 20, 1, later, later, CINE_DEFAULT_FOV, 0, 0, CineAttach {}, CineAttach {}));
    ASSERT_TRUE(cine_AddMoveCamera(78, 40, 1, high, low, CINE_DEFAULT_FOV, 0, 0, CineAttach {}, CineAttach {}));
    ASSERT_TRUE(cine_AddMoveCamera(108, 10, 2, other, other, CINE_DEFAULT_FOV, 0, 0, CineAttach {}, CineAttach {}));
    CineView.cameras[3].place.z = 123;
    for (int32_t t : { 0, 1, 29 }) {
        TickTo(t);
        EXPECT_EQ(memcmp(&CineView.cameras[1].place, &high.place, sizeof(Orient)), 0) << "tick " << t;
        EXPECT_EQ(memcmp(&CineView.cameras[2].place, &other.place, sizeof(Orient)), 0) << "tick " << t;
    }
    TickTo(80);
    EXPECT_EQ(CineView.cameras[1].place.x, low.place.x) << "between flights: the first one's end";
    EXPECT_EQ(CineView.cameras[1].place.z, low.place.z);
    EXPECT_EQ(CineView.cameras[3].place.z, 123) << "a camera no flight moves";
    EXPECT_EQ(CineView.cameras[0].place.z, 0) << "the player's own view is the game's";
}

TEST_F(CineEvents, EventsAreWrittenAsTheBlocksTheyWereReadFrom)
{
    const std::string file = "BEGIN IMAGEFADE\n TICKS_START 5\n TICKS_DURATION 40\n PAUSETICKS 8\n"
                             " FADETYPE FADESTAY\n FADESOURCE IMAGE\n RGB 1 2 3\n FILENAME \"x y.tga\"\nEND\n"
                             "BEGIN TEXTFADE\n FLAGS RENDER_LAST\n TICKS_START 9\n TICKS_DURATION 30\n TTID T1\n"
                             " TEXT_POINT 7 80\n TEXT_DIMENSION 1024 100\n FONTINDEX -2\n FADEIN_TICKS 3\n"
                             " FADEOUT_TICKS 4\nEND\n";
    Read(file);
    std::string all;
    for (const CineEvent* e : Events()) {
        char out[1024] = "";
        cine_WriteText(e, out, sizeof out);
        all += out;
    }
    EXPECT_EQ(all,
        "BEGIN IMAGEFADE\n\tTICKS_START    5\n\tTICKS_DURATION 40\n\tPAUSETICKS     8\n\tFADETYPE       FADESTAY\n"
        "\tFADESOURCE     IMAGE\n\tFILENAME       \"x y.tga\"\n\tRGB            1, 2, 3\nEND\n\n"
        "BEGIN TEXTFADE\n\tFLAGS          RENDER_LAST\n\tTICKS_START    9\n\tTICKS_DURATION 30\n\tTTID           T1\n"
        "\tTEXT_POINT     007 080\n\tTEXT_DIMENSION 1024 100\n\tFONTINDEX      -2\n\tFADEIN_TICKS   3\n"
        "\tFADEOUT_TICKS  4\nEND\n\n");
    // Read back, the same events.
    Reset();
    Read(all);
    const std::vector<CineEvent*> again = Events();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0]->colour, 0xFF010203u);
    EXPECT_EQ(again[1]->flags, CINE_FLAG_RENDER_LAST);
    EXPECT_EQ(again[1]->font, -2);
}

} // namespace
