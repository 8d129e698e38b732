// The pilot screen's rules that need no screen: stepping the face and the
// character class, the names the file may keep, and the career texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frontend/pilots.h"
#include "frontend/profile.h"

namespace {

TEST(Pilots, StepsWrapAsTheScreenShowsThem)
{
    struct Case
    {
        int32_t from, direction, face;
    } faces[] = { { 0, -1, 3 }, { 3, 1, 0 }, { 1, 1, 2 }, { 2, -1, 1 }, { 7, 0, 3 } };
    for (const Case& c : faces)
        EXPECT_EQ(pilots_StepFace(c.from, c.direction), c.face) << c.from << " " << c.direction;
    EXPECT_EQ(pilots_StepCharacter(5), 6);
    EXPECT_EQ(pilots_StepCharacter(7), 8);
    EXPECT_EQ(pilots_StepCharacter(8), 5);
}

TEST(Pilots, NamesKeepPrintableCharactersOnly)
{
    char name[PROFILE_NAME] = "Ha\x01wk\x7f\t";
    EXPECT_EQ(pilots_CleanName(name, sizeof name), 1);
    EXPECT_STREQ(name, "Hawk");
    char plain[PROFILE_NAME] = "Falcon 2";
    EXPECT_EQ(pilots_CleanName(plain, sizeof plain), 0);
    EXPECT_STREQ(plain, "Falcon 2");
}

// Seconds as parts: days only when there are any; hours and minutes once a
// part before them was written or when not zero; seconds always.
TEST(Pilots, DurationsWriteTheirParts)
{
    struct Case
    {
        int32_t seconds;
        const char* numbers; // the numbers of the parts written, in order
    } cases[] = { { 3725, "1 2 5" }, { 5, "5" }, { 86400 + 7, "1 0 0 7" }, { 120, "2 0" } };
    for (const Case& c : cases) {
        char text[64];
        pilots_FormatDuration(c.seconds, text, sizeof text);
        // Each part is a number, its unit text and a blank.
        std::string numbers;
        for (const char* p = text; *p;) {
            if (*p >= '0' && *p <= '9') {
                if (!numbers.empty()) numbers += ' ';
                while (*p >= '0' && *p <= '9')
                    numbers += *p++;
            }
            while (*p && *p != ' ')
                p++;
            while (*p == ' ')
                p++;
        }
        EXPECT_EQ(numbers, c.numbers) << c.seconds << ": " << text;
    }
}

TEST(Pilots, TheCareerTextsComeFromTheMissionRecordsAndCounters)
{
    static PilotProfile p;
    memset(&p, 0, sizeof p);
    // Won once (played 2, failed 1), lost only, and a free record.
    p.missions[0].bytes[0] = 1, p.missions[0].bytes[1] = 1, p.missions[0].bytes[2] = 2, p.missions[0].bytes[3] = 1;
    p.missions[1].bytes[0] = 1, p.missions[1].bytes[1] = 2, p.missions[1].bytes[2] = 1, p.missions[1].bytes[3] = 1;
    p.missions[0].bytes[20] = 200, p.missions[1].bytes[20] = 100; // an 8-bit sum: 44
    p.missions[0].bytes[8] = 0xFF, p.missions[0].bytes[9] = 0xFF; // -1
    p.missions[1].bytes[8] = 3;
    p.mpCareer[2] = 12;
    p.mpCareer[6] = 61;
    p.mpCareer[14] = 9;
    pilots_ShowStats(&p);
    EXPECT_STREQ(PilotsStatText[0], "1");
    EXPECT_STREQ(PilotsStatText[1], "44");
    EXPECT_STREQ(PilotsStatText[2], "2");
    EXPECT_STREQ(PilotsStatText[6], "");
    EXPECT_STREQ(PilotsStatTextMp[0], "12");
    EXPECT_EQ(PilotsStatTextMp[2][0], '1') << "61 s: one minute first";
    EXPECT_STREQ(PilotsStatTextMp[10], "9");
}

} // namespace
