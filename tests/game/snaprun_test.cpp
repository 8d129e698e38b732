// The save-slot picture through the game's own entry: "Range Day" runs
// headless on the OpenGL device at 1024 x 768; F5 saves into slot 1 and
// writes "0c1m11.pcx" beside "0c1m11.bmx", a 128 x 128 picture of the view;
// with the binoculars up the next save's picture (slot 2) shows the mask.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <vector>

#include "platform/testing.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/refshot.h"

namespace {

const int PLAT_SC_F5 = PLAT_SC_F1 + 4;
const int32_t SIDE = 128;
const int KEY_B = PLAT_SC_A + ('B' - 'A');
const int32_t kSave1 = 60, kCheck1 = 80, kBinoc = 90, kSave2 = 300, kCheck2 = 320, kQuit = 330;

struct Picture
{
    int32_t bmx, pcx; // the files exist
    uint8_t head[4]; // manufacturer, version, encoding, bits
    uint8_t palette[6]; // the header palette's first two entries
    int32_t read, width, height;
    int32_t cornerDark, centreDark; // of 4 x 8 x 8 and 16 x 16 pixels
    double topGreen, bottomGreen; // mean green of the top and bottom rows' bands
    RefShot shot;
};

struct RunResult
{
    int32_t gameFrames, menuFrames;
    Picture plain, binoculars;
    int32_t leftovers; // "*.kvqtmp" files in the folder
};

RunResult g_run;

bool Dark(uint32_t p)
{
    return ((p >> 16) & 0xFF) < 16 && ((p >> 8) & 0xFF) < 16 && (p & 0xFF) < 16;
}

// The test's own reading of a 24-bit run-length PCX: a run byte 0xC0 | n
// repeats the next byte n times; each row is red, green and blue planes of
// bytes-per-line bytes.
bool DecodePcx(const std::vector<uint8_t>& f, int32_t* w, int32_t* h, std::vector<uint32_t>* px)
{
    if (f.size() < 128 || f[0] != 10 || f[2] != 1 || f[3] != 8 || f[65] != 3) return false;
    *w = (f[8] | f[9] << 8) + 1;
    *h = (f[10] | f[11] << 8) + 1;
    const int32_t bpl = f[66] | f[67] << 8;
    if (*w < 1 || *h < 1 || *w > 1024 || *h > 1024 || bpl < *w) return false;
    std::vector<uint8_t> line((size_t)bpl * 3);
    px->assign((size_t)*w * *h, 0);
    size_t at = 128;
    for (int32_t y = 0; y < *h; y++) {
        for (size_t i = 0; i < line.size();) {
            if (at >= f.size()) return false;
            uint8_t b = f[at++];
            size_t n = 1;
            if ((b & 0xC0) == 0xC0) {
                n = b & 0x3F;
                if (at >= f.size()) return false;
                b = f[at++];
            }
            for (; n && i < line.size(); n--)
                line[i++] = b;
        }
        for (int32_t x = 0; x < *w; x++)
            (*px)[(size_t)y * *w + x] = 0xFF000000u | (uint32_t)line[x] << 16 | (uint32_t)line[bpl + x] << 8
                | line[2 * bpl + x];
    }
    return true;
}

void Look(Picture* s, const char* bmx, const char* pcx, const char* refName)
{
    if (FILE* f = fopen(bmx, "rb")) {
        s->bmx = 1;
        fclose(f);
    }
    FILE* f = fopen(pcx, "rb");
    if (!f) return;
    s->pcx = 1;
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(f);
    if (bytes.size() >= 22) {
        memcpy(s->head, bytes.data(), 4);
        memcpy(s->palette, bytes.data() + 16, 6);
    }
    std::vector<uint32_t> px;
    if (!DecodePcx(bytes, &s->width, &s->height, &px)) return;
    s->read = 1;
    if (s->width != SIDE || s->height != SIDE) return;
    for (int32_t cy : { 0, SIDE - 8 })
        for (int32_t cx : { 0, SIDE - 8 })
            for (int32_t y = cy; y < cy + 8; y++)
                for (int32_t x = cx; x < cx + 8; x++)
                    s->cornerDark += Dark(px[y * SIDE + x]);
    for (int32_t y = SIDE / 2 - 8; y < SIDE / 2 + 8; y++)
        for (int32_t x = SIDE / 4 - 8; x < SIDE / 4 + 8; x++)
            s->centreDark += Dark(px[y * SIDE + x]);
    double top = 0, bottom = 0;
    for (int32_t x = 0; x < SIDE; x++) {
        top += (px[8 * SIDE + x] >> 8) & 0xFF;
        bottom += (px[(SIDE - 8) * SIDE + x] >> 8) & 0xFF;
    }
    s->topGreen = top / SIDE;
    s->bottomGreen = bottom / SIDE;
    s->shot = refshot_Check(px, SIDE, SIDE, { 0, 0, SIDE - 1, SIDE - 1 }, refName);
}

int32_t Leftovers()
{
    int32_t n = 0;
    if (DIR* d = opendir(".")) {
        while (const dirent* e = readdir(d)) {
            const size_t len = strlen(e->d_name);
            n += len > 7 && strcmp(e->d_name + len - 7, ".kvqtmp") == 0;
        }
        closedir(d);
    }
    return n;
}

void Press(int32_t f, int32_t at, int key)
{
    if (f == at) gamerun_Key(key, 1);
    if (f == at + 1) gamerun_Key(key, 0);
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    RunResult& r = g_run;
    Press(f, kSave1, PLAT_SC_F5);
    if (f == kCheck1) Look(&r.plain, "0c1m11.bmx", "0c1m11.pcx", "snap_plain");
    Press(f, kBinoc, KEY_B);
    Press(f, kSave2, PLAT_SC_F5);
    if (f == kCheck2) {
        Look(&r.binoculars, "0c1m12.bmx", "0c1m12.pcx", "snap_binoculars");
        r.leftovers = Leftovers();
    }
    gamerun_QuitMission(f, kQuit);
    gamerun_QuitMission(f, 3000);
}

class SnapRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

TEST_F(SnapRun, F5WritesTheSlotPictureBesideTheSave)
{
    gamerun_UseOpenGl(6);
    gamerun_Mission = "c1m1.bms";
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "snap.run"));
    ASSERT_GT(r.gameFrames, kQuit) << "the mission did not run";

    const int32_t corners = 4 * 8 * 8, centre = 16 * 16;
    for (const Picture* p : { &r.plain, &r.binoculars }) {
        ASSERT_EQ(p->bmx, 1) << "F5 saved nothing";
        ASSERT_EQ(p->pcx, 1) << "no picture beside the save";
        EXPECT_EQ(p->head[0], 10);
        EXPECT_EQ(p->head[1], 5);
        EXPECT_EQ(p->head[2], 1);
        EXPECT_EQ(p->head[3], 8);
        // The header palette runs from 15 down.
        const uint8_t greys[6] = { 15, 15, 15, 14, 14, 14 };
        EXPECT_EQ(memcmp(p->palette, greys, 6), 0);
        ASSERT_EQ(p->read, 1);
        EXPECT_EQ(p->width, SIDE);
        EXPECT_EQ(p->height, SIDE);
        EXPECT_EQ(p->shot.found, 1);
        EXPECT_LE(p->shot.differing, p->shot.pixels / 50);
    }
    // The plain view: sky above, the green range below, no mask.
    EXPECT_LT(r.plain.cornerDark, corners / 4);
    EXPECT_GT(r.plain.bottomGreen, 40.0);
    EXPECT_NE((int)r.plain.topGreen, (int)r.plain.bottomGreen);
    // The binoculars: the mask's black corners round a clear lens.
    EXPECT_GE(r.binoculars.cornerDark, corners * 9 / 10);
    EXPECT_LT(r.binoculars.centreDark, centre / 10);
    EXPECT_EQ(r.leftovers, 0) << "the pictures are written whole and renamed into place";
}

} // namespace
