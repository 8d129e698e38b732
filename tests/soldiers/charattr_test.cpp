// Character attributes: "charattr.def" as the game reads it, the queries and
// their option switches, the row checksum, the text writer, the server's lock
// and option-set messages, and the tools that show them.
#include "soldiers/charattr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "core/crc.h"
#include "core/errlog.h"
#include "mp/client.h"
#include "mp/msgids.h"
#include "mp/msgtable.h"
#include "support/files_env.h"
#include "support/testfs.h"

namespace {

// Every key once, in a different order from the writer's, with blanks and a
// comment; the abilities list names two in mixed order.
const char kFull[] = "; a hand-written file\r\n"
                     "[CHARACTER1]\r\n"
                     "RUN_MODIFIER = -3\r\n"
                     "ATTRIBUTES = Medic, KnifeBonus\r\n"
                     "STEALTH = 0.25\r\n"
                     "HPBONUS=10\r\n"
                     "MANABONUS = 20.5 ; trailing note\r\n"
                     "RECOIL_MUTE = 0.9\r\n"
                     "XHAIR_MUTE = 0.7\r\n"
                     "XHAIRDX_MUTE = 0.6\r\n"
                     "SCOPE_MUTE = 0.5\r\n"
                     "RELOAD_MUTE = 0.8\r\n"
                     "JUNGLE_CAMMO = 1002\r\n"
                     "DESERT_CAMMO = 1003\r\n"
                     "ARCTIC_CAMMO = 1004\r\n"
                     "[CHARACTER2]\r\n"
                     "ATTRIBUTES = medic\r\n"
                     "[CHARACTER3]\r\n"
                     "ATTRIBUTES = AutoLob, Flying, WATERGIRL, AutoScope, SpreadBonus\r\n"
                     "[CHARACTER4]\r\n";

// The module keeps its rows and switches in globals and loads from a fixed file name, so each test
// starts from reset state, with no definition file and an empty log, and puts that state back
// afterwards.
class CharAttrTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filestest_Setup();
        charattr_Reset();
        // Several tests search the log for a message. Logging has to be on for it to appear, and
        // last run's log has to go, or an old line could satisfy the search.
        ErrLogEnabled = 1;
        std::remove("_errlog.txt");
        std::remove("charattr.def");
    }
    void TearDown() override
    {
        ErrLogEnabled = 0;
        charattr_Reset();
        std::remove("charattr.def");
    }
    // An ASSERT in a helper returns from the helper alone: when the write or the load fails, the
    // calling test is marked failed but still runs on.
    void Load(const std::string& text)
    {
        ASSERT_TRUE(test_WriteFile("charattr.def", text));
        ASSERT_EQ(charattr_Load(), 1);
    }
    // Sections CHARACTER1..10, each with a distinct value of every key:
    // type n has STEALTH n.5, camouflage 100n+10..12 and run modifier n.
    static std::string AllTen()
    {
        std::string t;
        for (int n = 1; n <= 10; n++) {
            const std::string s = std::to_string(n);
            // The digits are joined as text, not added. Type 3 gets HPBONUS "3" + "3" = 33 and
            // JUNGLE_CAMMO "3" + "10" = 310; type 10 gets HPBONUS 310 and JUNGLE_CAMMO 1010. Tests
            // below rely on these numbers.
            t += "[CHARACTER" + s + "]\r\nSTEALTH = " + s + ".5\r\nHPBONUS = 3" + s + "\r\nMANABONUS = 4" + s
                + "\r\nRECOIL_MUTE = 5" + s + "\r\nXHAIR_MUTE = 6" + s + "\r\nSCOPE_MUTE = 7" + s
                + "\r\nXHAIRDX_MUTE = 8" + s + "\r\nRELOAD_MUTE = 9" + s + "\r\nJUNGLE_CAMMO = " + s
                + "10\r\nDESERT_CAMMO = " + s + "11\r\nARCTIC_CAMMO = " + s + "12\r\nRUN_MODIFIER = " + s
                + "\r\nATTRIBUTES = Medic\r\n";
        }
        return t;
    }
};

// ---- the file ------------------------------------------------------------------------------

TEST_F(CharAttrTest, EveryKeyOfAHandWrittenFileLandsInItsField)
{
    Load(kFull);
    const CharAttr* r = charattr_Row(1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->present, 1);
    EXPECT_EQ(r->number, 1);
    // FLOAT_EQ allows a few float steps, since decimals such as 0.9 have no exact binary form.
    EXPECT_FLOAT_EQ(r->stealth, 0.25f);
    EXPECT_FLOAT_EQ(r->hpBonus, 10.0f); // an integer item read as a real
    EXPECT_FLOAT_EQ(r->manaBonus, 20.5f);
    // The five mute factors all differ in the file, so two keys stored in each other's fields
    // would fail here.
    EXPECT_FLOAT_EQ(r->recoilMute, 0.9f);
    EXPECT_FLOAT_EQ(r->crosshairMute, 0.7f);
    EXPECT_FLOAT_EQ(r->crosshairDxMute, 0.6f);
    EXPECT_FLOAT_EQ(r->scopeMute, 0.5f);
    EXPECT_FLOAT_EQ(r->reloadMute, 0.8f);
    EXPECT_EQ(r->jungleCamo, 1002u);
    EXPECT_EQ(r->desertCamo, 1003u);
    EXPECT_EQ(r->arcticCamo, 1004u);
    EXPECT_EQ(r->runModifier, -3);
    EXPECT_EQ(r->attributes, 0x0Cu); // Medic 0x08 | KnifeBonus 0x04

    // Names match in any case; an unknown one adds nothing; a missing key is 0.
    ASSERT_NE(charattr_Row(2), nullptr);
    EXPECT_EQ(charattr_Row(2)->attributes, 0x08u);
    EXPECT_EQ(charattr_Row(2)->stealth, 0.0f);
    EXPECT_EQ(charattr_Row(2)->jungleCamo, 0u);
    EXPECT_EQ(charattr_Row(2)->number, 2);
    ASSERT_NE(charattr_Row(3), nullptr);
    // Five names are listed and four bits result, 0x33 together: a name without a bit does not
    // stop the names around it from counting.
    EXPECT_EQ(charattr_Row(3)->attributes, 0x10u | 0x20u | 0x01u | 0x02u);
    // An empty section is a present row of zeros.
    ASSERT_NE(charattr_Row(4), nullptr);
    EXPECT_EQ(charattr_Row(4)->attributes, 0u);
    // A missing section gives a null row, unlike the empty section 4 above, so callers must test
    // the pointer before reading a field.
    EXPECT_EQ(charattr_Row(5), nullptr);
}

// Rows are read from number 1 upwards until a number is missing. Section 6 carries real values
// here, so a reader that skipped the gap would be caught by the queries below.
TEST_F(CharAttrTest, AMissingSectionEndsTheRowsEvenWhenLaterOnesExist)
{
    // 1..4 and 6, no 5; and an eleventh section that is never read.
    Load("[CHARACTER1]\r\n[CHARACTER2]\r\n[CHARACTER3]\r\n[CHARACTER4]\r\n"
         "[CHARACTER6]\r\nATTRIBUTES = Medic\r\nJUNGLE_CAMMO = 77\r\n[CHARACTER11]\r\nSTEALTH = 1\r\n");
    for (int n = 1; n <= 4; n++)
        EXPECT_NE(charattr_Row(n), nullptr) << n;
    for (int n = 5; n <= 16; n++)
        EXPECT_EQ(charattr_Row(n), nullptr) << n;
    // Queries on an absent row need no check by the caller: an ability is simply not there and a
    // camouflage is 0.
    EXPECT_FALSE(charattr_HasAttribute(6, CHARATTR_MEDIC));
    EXPECT_EQ(charattr_GetCamouflage(6, 10), 0u);
    // The -1 is a marker: a query that returns 0 must leave the caller's variable as it was.
    float f = -1;
    EXPECT_EQ(charattr_GetValue(5, CHARATTR_STEALTH, &f), 0);
    EXPECT_EQ(f, -1.0f);

    // All ten sections load all ten rows; 11..16 stay absent.
    Load(AllTen());
    // The second load replaces the first, so types 5 to 10, absent a moment ago, are now present.
    for (int n = 1; n <= 10; n++)
        EXPECT_NE(charattr_Row(n), nullptr) << n;
    for (int n = 11; n <= 16; n++)
        EXPECT_EQ(charattr_Row(n), nullptr) << n;
}

TEST_F(CharAttrTest, AMissingFileIsLoggedAndLeavesEveryRowAbsent)
{
    // A good load comes first, so that the null rows below prove that a failed load clears the old
    // ones instead of leaving them in use.
    Load(AllTen());
    std::remove("charattr.def");
    EXPECT_EQ(charattr_Load(), 0);
    EXPECT_NE(test_ReadFile("_errlog.txt").find("Server ERROR! Could not load charattr definitions."),
        std::string::npos);
    for (int n = 1; n <= 16; n++)
        EXPECT_EQ(charattr_Row(n), nullptr) << n;
    int32_t i = -1;
    EXPECT_EQ(charattr_GetInt(5, CHARATTR_RUNMODIFIER, &i), 0);
    EXPECT_EQ(i, -1);
    EXPECT_EQ(charattr_Checksum(5, 0), 0u);
}

TEST_F(CharAttrTest, TypesAddressRowsOnTheirLowEightBitsWrappingEverySixteen)
{
    Load(AllTen());
    // The row index is the low eight bits less one, modulo 16: 17 gives 16 mod 16 = 0, the row of
    // type 1.
    EXPECT_EQ(charattr_Row(17), charattr_Row(1));
    EXPECT_EQ(charattr_Row(257), charattr_Row(1)); // low 8 bits: 1
    // Type 0 less one wraps to index 15, so it lands on the row of type 16 and not in front of the
    // table.
    EXPECT_EQ(charattr_Row(0), nullptr); // the last row, never loaded
    EXPECT_EQ(charattr_Row(-15), charattr_Row(1)); // 0xF1: row (0xF1 - 1) mod 16 = 0
    EXPECT_EQ(charattr_GetCamouflage(17, 10), 110u);
    // The checksum also wants the row's own number.
    EXPECT_NE(charattr_Checksum(1, 5), 0u);
    // Type 17 finds the row of type 1, but that row's number is 1 and not 17, so the checksum is 0
    // although charattr_Row and the camouflage query accept the alias.
    EXPECT_EQ(charattr_Checksum(17, 5), 0u);
}

// ---- queries and switches ------------------------------------------------------------------

TEST_F(CharAttrTest, EachValueCodeAnswersTheQueriesItServes)
{
    Load(AllTen());
    // Type 3: the values AllTen gives it, by code.
    struct Case
    {
        int32_t code;
        int value; // 1: GetValue answers
        float real;
        int integer; // 1: GetInt answers
        int32_t whole;
    } cases[] = {
        { 0, 0, 0, 0, 0 },
        { 1, 0, 0, 0, 0 },
        { 2, 1, 3.5f, 0, 0 },
        { 3, 1, 33, 0, 0 },
        { 4, 1, 43, 0, 0 },
        { 5, 1, 53, 0, 0 },
        { 6, 1, 63, 0, 0 },
        { 7, 1, 73, 0, 0 },
        { 8, 1, 83, 0, 0 },
        { 9, 1, 93, 0, 0 },
        { 10, 1, 310, 1, 310 },
        { 11, 1, 311, 1, 311 },
        { 12, 1, 312, 1, 312 },
        { 13, 0, 0, 1, 3 },
        { 14, 0, 0, 0, 0 },
        { -1, 0, 0, 0, 0 },
    };
    // Codes 2 to 9 answer as reals only, 10 to 12 through both queries, and 13 as an integer only.
    // Code 0, the abilities, and code 1 answer neither, like codes out of range.
    for (const Case& c : cases) {
        float f = -7;
        int32_t i = -7;
        EXPECT_EQ(charattr_GetValue(3, c.code, &f), c.value) << c.code;
        // A refused query must leave the -7 in place. The exact comparison works because values
        // such as 3.5 and 33 have exact float forms.
        EXPECT_EQ(f, c.value ? c.real : -7.0f) << c.code;
        EXPECT_EQ(charattr_GetInt(3, c.code, &i), c.integer) << c.code;
        EXPECT_EQ(i, c.integer ? c.whole : -7) << c.code;
    }
    // 9 and 13 lie just outside the camouflage codes 10 to 12. The answer is then 0, which a
    // caller cannot tell from a row whose camouflage is 0.
    for (int32_t t : { 9, 13, 0, -1 })
        EXPECT_EQ(charattr_GetCamouflage(3, t), 0u) << t;
    EXPECT_EQ(charattr_GetCamouflage(3, 11), 311u);
    EXPECT_EQ(charattr_GetCamouflage(3, 12), 312u);
}

TEST_F(CharAttrTest, SwitchesTurnSingleValuesOffButNotTheCamouflage)
{
    Load(AllTen());
    EXPECT_TRUE(charattr_AttributesEnabled());
    EXPECT_TRUE(charattr_HasAttribute(6, CHARATTR_MEDIC));
    EXPECT_FALSE(charattr_HasAttribute(6, CHARATTR_KNIFEBONUS));
    // Switch 0 covers the abilities as a whole: the row keeps its Medic bit, but the query no
    // longer reports it.
    charattr_SetOptionEnabled(CHARATTR_ATTRIBUTES, 0);
    EXPECT_FALSE(charattr_AttributesEnabled());
    EXPECT_FALSE(charattr_HasAttribute(6, CHARATTR_MEDIC));

    // Option bit 0 is the run modifier.
    int32_t i = -7;
    float f = -7;
    // A set bit means switched off. 0x0001 turns code 13 off, and because bit 0x0002 is clear the
    // same call turns code 0 back on.
    charattr_SetOptionBits(0x0001);
    EXPECT_EQ(charattr_GetInt(5, CHARATTR_RUNMODIFIER, &i), 0);
    EXPECT_EQ(i, -7);
    EXPECT_EQ(charattr_GetCamouflage(5, 10), 510u);
    EXPECT_EQ(charattr_GetInt(5, CHARATTR_JUNGLECAMO, &i), 1);
    // The option set also cleared switch 0.
    EXPECT_TRUE(charattr_HasAttribute(6, CHARATTR_MEDIC));

    // A switched-off real refuses reads and writes alike.
    charattr_SetOptionEnabled(CHARATTR_STEALTH, 0);
    EXPECT_EQ(charattr_GetValue(5, CHARATTR_STEALTH, &f), 0);
    // The refused 9.0 can't be seen while the switch is off. Switching it on again and reading 5.5
    // shows that the row was not changed.
    EXPECT_EQ(charattr_SetValue(5, CHARATTR_STEALTH, 9.0f), 0);
    charattr_SetOptionEnabled(CHARATTR_STEALTH, 1);
    EXPECT_EQ(charattr_GetValue(5, CHARATTR_STEALTH, &f), 1);
    EXPECT_EQ(f, 5.5f);
    // Codes outside 0..13 reach no switch.
    charattr_SetOptionEnabled(14, 0);
    charattr_SetOptionEnabled(-1, 0);
    // A code without a switch reads as off, though nothing ever turned it off.
    EXPECT_FALSE(charattr_OptionEnabled(14));
    // Code 13 is still off from the option bits set above. The other thirteen being on shows that
    // the calls with 14 and -1 did not spill into a neighbouring switch.
    for (int32_t code = 0; code < CHARATTR_CODES; code++)
        EXPECT_EQ(charattr_OptionEnabled(code), code != CHARATTR_RUNMODIFIER) << code;
}

TEST_F(CharAttrTest, SetValueStoresRealsAndTruncatesTheAbilities)
{
    Load(AllTen());
    // 12.7 is cut to 12, which is 0x08 | 0x04: Medic and KnifeBonus.
    EXPECT_EQ(charattr_SetValue(4, CHARATTR_ATTRIBUTES, 12.7f), 1);
    EXPECT_EQ(charattr_Row(4)->attributes, 12u);
    EXPECT_TRUE(charattr_HasAttribute(4, CHARATTR_KNIFEBONUS | CHARATTR_MEDIC));
    EXPECT_EQ(charattr_SetValue(4, CHARATTR_XHAIRDXMUTE, -2.25f), 1);
    EXPECT_EQ(charattr_Row(4)->crosshairDxMute, -2.25f);
    EXPECT_EQ(charattr_Row(4)->reloadMute, 94.0f); // the neighbours untouched
    // A real that no u32 holds would be undefined to convert: refused.
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), -1.0f, 4294967296.0f,
             std::numeric_limits<float>::infinity() }) {
        // 4294967296 is 2 to the power 32, the first value too large for a u32. NaN compares false
        // against any bound, so a range check must be written to let good values in, not to keep
        // bad ones out.
        EXPECT_EQ(charattr_SetValue(4, CHARATTR_ATTRIBUTES, bad), 0) << bad;
        EXPECT_EQ(charattr_Row(4)->attributes, 12u);
    }
    // Truncation goes towards zero, so anything above -1 still becomes 0 and converts properly.
    // The lower bound is therefore -1, exclusive, and not 0.
    EXPECT_EQ(charattr_SetValue(4, CHARATTR_ATTRIBUTES, -0.5f), 1); // truncates to 0
    EXPECT_EQ(charattr_Row(4)->attributes, 0u);
    // Codes that take no store, and an absent row.
    for (int32_t code : { 1, 10, 11, 12, 13, 14 })
        EXPECT_EQ(charattr_SetValue(4, code, 5.0f), 0) << code;
    // The loop above tried to store 5 under the camouflage and run modifier codes; the loaded 410
    // and 4 must survive it.
    EXPECT_EQ(charattr_Row(4)->jungleCamo, 410u);
    EXPECT_EQ(charattr_Row(4)->runModifier, 4);
    EXPECT_EQ(charattr_SetValue(11, CHARATTR_STEALTH, 1.0f), 0);
}

TEST_F(CharAttrTest, OptionBitsCarryEightSwitchesBothWays)
{
    const struct
    {
        uint16_t bit;
        int32_t code;
    } map[] = { { 0x0001, 13 }, { 0x0002, 0 }, { 0x0004, 6 }, { 0x0008, 5 }, { 0x0010, 7 }, { 0x0020, 9 },
        { 0x1000, 3 }, { 0x2000, 4 } };
    // One bit at a time, so that a bit wired to the wrong switch, or to two of them, fails for a
    // named code.
    for (const auto& m : map) {
        charattr_SetOptionBits(m.bit);
        for (int32_t code = 0; code < CHARATTR_CODES; code++)
            EXPECT_EQ(charattr_OptionEnabled(code), code != m.code) << m.bit << " " << code;
        EXPECT_EQ(charattr_GetOptionBits(), m.bit);
        // Switch back on by hand: the bit goes.
        charattr_SetOptionEnabled(m.code, 1);
        // The bits follow the switches as they stand now. A getter that returned a saved copy of
        // the last set would still show the bit here.
        EXPECT_EQ(charattr_GetOptionBits(), 0u);
        charattr_SetOptionEnabled(m.code, 0);
        EXPECT_EQ(charattr_GetOptionBits(), m.bit);
    }
    charattr_SetOptionBits(0x3003);
    EXPECT_EQ(charattr_GetOptionBits(), 0x3003u);
    charattr_SetOptionBits(0xFFFF); // bits 6..11, 14 and 15 carry nothing
    // 0x303F is the six low bits plus 0x1000 and 0x2000, the eight that the table above lists; the
    // rest of 0xFFFF is dropped on the way in.
    EXPECT_EQ(charattr_GetOptionBits(), 0x303Fu);
    // Switches the set does not carry stay as this machine set them.
    charattr_SetOptionEnabled(CHARATTR_STEALTH, 0);
    // An empty set turns its eight switches on again. Stealth, code 2, has no bit in the set, so
    // the switch made by hand stays off.
    charattr_SetOptionBits(0);
    EXPECT_EQ(charattr_GetOptionBits(), 0u);
    EXPECT_FALSE(charattr_OptionEnabled(CHARATTR_STEALTH));
}

TEST_F(CharAttrTest, ALockZeroesTheValueForTheTenCharactersAndSwitchesItOff)
{
    Load(AllTen());
    // A switched-off value refuses SetValue, as shown earlier, so a lock that stores its zeros
    // that way must do so before it turns the switch off.
    EXPECT_EQ(charattr_LockValue(CHARATTR_RECOILMUTE), 1);
    for (int n = 1; n <= 10; n++)
        EXPECT_EQ(charattr_Row(n)->recoilMute, 0.0f) << n;
    // The scope factor keeps the 73 that AllTen gave it: a lock touches one value, not the whole
    // row.
    EXPECT_EQ(charattr_Row(3)->scopeMute, 73.0f);
    float f;
    EXPECT_EQ(charattr_GetValue(3, CHARATTR_RECOILMUTE, &f), 0);
    EXPECT_EQ(charattr_GetOptionBits(), 0x0008u);
    // Abilities: zeroed and off.
    EXPECT_EQ(charattr_LockValue(CHARATTR_ATTRIBUTES), 1);
    EXPECT_EQ(charattr_Row(6)->attributes, 0u);
    EXPECT_FALSE(charattr_AttributesEnabled());
    // The run modifier takes no store: it is only switched off.
    EXPECT_EQ(charattr_LockValue(CHARATTR_RUNMODIFIER), 1);
    EXPECT_EQ(charattr_Row(5)->runModifier, 5);
    EXPECT_FALSE(charattr_OptionEnabled(CHARATTR_RUNMODIFIER));
    // Past the switches nothing changes.
    EXPECT_EQ(charattr_LockValue(14), 0);
    // 255 is the largest code that the one-byte lock message can carry.
    EXPECT_EQ(charattr_LockValue(255), 0);
    // 0x000B is the sum of the three locks above: 0x0008 recoil, 0x0002 abilities and 0x0001 run
    // modifier. The refused codes added nothing.
    EXPECT_EQ(charattr_GetOptionBits(), 0x000Bu);
}

// ---- checksum ------------------------------------------------------------------------------

TEST_F(CharAttrTest, TheRowByteFormIsItsFieldsInOrderLittleEndian)
{
    CharAttr row = {};
    row.present = 1;
    row.number = 6;
    row.stealth = 0.5f;
    row.hpBonus = 10.0f;
    row.manaBonus = 20.0f;
    row.recoilMute = 0.25f;
    row.reloadMute = 1.0f;
    row.crosshairMute = 2.0f;
    row.crosshairDxMute = -1.0f;
    row.scopeMute = 0.0f;
    row.attributes = CHARATTR_MEDIC;
    row.jungleCamo = 1002;
    // Four different bytes make the byte order visible: they must come out as 04 03 02 01.
    row.desertCamo = 0x01020304;
    row.arcticCamo = 0;
    row.runModifier = -1;
    uint8_t bytes[CHARATTR_ROW_BYTES];
    // The filler shows up any byte the packer fails to write, above all the seven reserved ones,
    // which must be 0 for equal rows to give equal checksums.
    memset(bytes, 0xAA, sizeof bytes);
    charattr_PackRow(&row, bytes);
    // The byte order has reload straight after recoil, whereas the text writer puts it after
    // scope. The parts add up to 64 bytes: 5, then 32 of reals, 4, 12, 4 and 7 reserved.
    const std::string want
        = test_Hex("01 00 00 00  06" // present, number
                   "00 00 00 3F  00 00 20 41  00 00 A0 41  00 00 80 3E" // stealth..recoil
                   "00 00 80 3F  00 00 00 40  00 00 80 BF  00 00 00 00" // reload, xhair, dx, scope
                   "08 00 00 00" // attributes
                   "EA 03 00 00  04 03 02 01  00 00 00 00" // jungle, desert, arctic
                   "FF FF FF FF" // run modifier
                   "00 00 00 00 00 00 00"); // reserved
    ASSERT_EQ(want.size(), sizeof bytes);
    EXPECT_EQ(std::string((const char*)bytes, sizeof bytes), want);
}

TEST_F(CharAttrTest, TheChecksumCoversTheChallengeAndEveryValueAndIsZeroForAbsentRows)
{
    EXPECT_EQ(charattr_Checksum(5, 0x12345678), 0u);
    Load(AllTen());
    // The challenge goes in front of the packed row, low byte first, so 0x12345678 starts the
    // input as 78 56 34 12.
    uint8_t input[4 + CHARATTR_ROW_BYTES] = { 0x78, 0x56, 0x34, 0x12 };
    charattr_PackRow(charattr_Row(5), input + 4);
    const uint32_t c = charattr_Checksum(5, 0x12345678);
    EXPECT_EQ(c, crc_Compute(input, sizeof input));
    EXPECT_NE(charattr_Checksum(5, 0x12345679), c);
    // The same file on another machine gives the same answer.
    Load(AllTen());
    EXPECT_EQ(charattr_Checksum(5, 0x12345678), c);
    // Between 64 and 128 neighbouring floats lie about 0.0000076 apart, so this is the smallest
    // change upwards from 75, and the checksum must still notice it.
    EXPECT_EQ(charattr_SetValue(5, CHARATTR_SCOPEMUTE, 75.0000076f), 1); // one float step off 75
    EXPECT_NE(charattr_Checksum(5, 0x12345678), c);
}

// ---- the writer ----------------------------------------------------------------------------

TEST_F(CharAttrTest, TheWriterSpellsEveryKeyAndReadsBackTheSameRows)
{
    CharAttr rows[CHARATTR_ROWS] = {};
    // The index decides the section name: rows[0] becomes CHARACTER1 although its number field is
    // left at 0.
    rows[0].present = 1;
    rows[0].stealth = 0.5f;
    rows[0].jungleCamo = rows[0].desertCamo = rows[0].arcticCamo = 1002;
    rows[0].runModifier = 1;
    rows[0].attributes = CHARATTR_MEDIC | CHARATTR_KNIFEBONUS;
    char text[4096];
    int32_t n = charattr_WriteText(rows, text, sizeof text);
    const std::string want
        = "[CHARACTER1]\r\nSTEALTH = 0.5\r\nHPBONUS = 0.0\r\nMANABONUS = 0.0\r\n"
          "RECOIL_MUTE = 0.0\r\nXHAIR_MUTE = 0.0\r\nXHAIRDX_MUTE = 0.0\r\nSCOPE_MUTE = 0.0\r\n"
          "RELOAD_MUTE = 0.0\r\nJUNGLE_CAMMO = 1002\r\nDESERT_CAMMO = 1002\r\n"
          "ARCTIC_CAMMO = 1002\r\nRUN_MODIFIER = 1\r\nATTRIBUTES = KnifeBonus, Medic\r\n\r\n";
    ASSERT_EQ(n, (int32_t)want.size());
    EXPECT_EQ(std::string(text, (size_t)n), want);

    // Awkward values: no exponents in the text, yet every float comes back.
    const float inf = std::numeric_limits<float>::infinity();
    // The writer refuses a gap in the rows, so all those that the reader loads are marked present
    // before single ones get odd values.
    for (int i = 0; i < CHARATTR_LOADED; i++)
        rows[i].present = 1;
    rows[1].stealth = 0.1f;
    // A general-purpose number format would print this one, and the 3.4e38 below, with an
    // exponent.
    rows[1].hpBonus = 1e-7f;
    rows[1].manaBonus = 3.4e38f;
    // Minus zero equals zero in a float comparison; the byte comparison at the end is what checks
    // that its sign survived.
    rows[1].recoilMute = -0.0f;
    rows[1].reloadMute = inf;
    rows[1].crosshairMute = -inf;
    rows[1].crosshairDxMute = 1.0f / 3.0f;
    // 2 to the power 24 plus 1 has no float form; the constant itself already rounds to 16777216.
    rows[1].scopeMute = 16777217.0f;
    rows[2].jungleCamo = 0xFFFFFFFFu; // read back through a signed number
    // Its magnitude, 2147483648, does not fit a positive int32, so reading the digits first and
    // negating afterwards in that type would overflow.
    rows[2].runModifier = INT32_MIN;
    rows[3].attributes = 0x3F;
    n = charattr_WriteText(rows, text, sizeof text);
    ASSERT_GT(n, 0);
    // Looks for a digit followed by e or E. The letter E inside key names does not trip it, as no
    // digit stands before it there.
    for (int32_t i = 1; i < n; i++)
        EXPECT_FALSE(text[i - 1] >= '0' && text[i - 1] <= '9' && (text[i] == 'e' || text[i] == 'E'))
            << text + i - 1;
    ASSERT_TRUE(test_WriteFile("charattr.def", std::string(text, (size_t)n)));
    static CharAttr back[CHARATTR_ROWS];
    // This reads into the caller's table, so the rows are looked up with charattr_RowIn and not
    // charattr_Row.
    ASSERT_EQ(charattr_ReadFile("charattr.def", back), 1);
    for (int32_t t = 1; t <= CHARATTR_LOADED; t++) {
        uint8_t a[CHARATTR_ROW_BYTES], b[CHARATTR_ROW_BYTES];
        CharAttr want = rows[t - 1];
        // The reader fills in the number from the section name, while the rows built here left it
        // at 0, so it must be set before the bytes can match.
        want.number = (uint8_t)t;
        ASSERT_NE(charattr_RowIn(back, t), nullptr) << t;
        charattr_PackRow(&want, a);
        charattr_PackRow(charattr_RowIn(back, t), b);
        EXPECT_EQ(memcmp(a, b, sizeof a), 0) << t << "\n" << text;
    }
}

TEST_F(CharAttrTest, TheWriterRefusesRowsThatWouldNotReadBack)
{
    static CharAttr rows[CHARATTR_ROWS];
    char text[8192];
    auto Fresh = [] {
        // Each refused case spoils the table, so it is rebuilt as four good rows; the one change
        // made after that is then the sole cause of the refusal.
        memset(rows, 0, sizeof rows);
        for (int i = 0; i < 4; i++)
            rows[i].present = 1;
    };
    Fresh();
    // The plain table has to be accepted first, or the refusals below would prove nothing.
    EXPECT_GT(charattr_WriteText(rows, text, sizeof text), 0);
    // A buffer that is too small gives -1 and not the length of a shortened text.
    EXPECT_EQ(charattr_WriteText(rows, text, 40), -1); // no room
    rows[5].present = 1; // type 6 after a missing 5: the reader would stop at 5
    EXPECT_EQ(charattr_WriteText(rows, text, sizeof text), -1);
    Fresh();
    rows[1].scopeMute = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(charattr_WriteText(rows, text, sizeof text), -1);
    Fresh();
    // 0x40 is the first bit above the six that have names. The text lists abilities by name, so
    // this bit would be lost without notice.
    rows[2].attributes = 0x40; // no name
    EXPECT_EQ(charattr_WriteText(rows, text, sizeof text), -1);
    Fresh();
    // All sixteen are marked, which leaves no gap, so the refusal can only come from the rows past
    // the tenth.
    for (int i = 0; i < CHARATTR_ROWS; i++)
        rows[i].present = 1; // types 11..16 are never read
    EXPECT_EQ(charattr_WriteText(rows, text, sizeof text), -1);
}

// ---- the server's messages -----------------------------------------------------------------

void Dispatch(uint8_t id, const std::string& body)
{
    // Goes through the client's real message table, so the tests also cover the link from id to
    // handler. The table ends at the entry with a null handler.
    for (const MessageHandlerEntry* e = ClientCatalogue; e->handler; e++)
        if (e->id == id) {
            e->handler(
                nullptr, (const uint8_t*)body.data(), (int32_t)body.size()); // client rows use no context
            return;
        }
    // Without this, a message missing from the table would do nothing, and tests that expect no
    // change would pass.
    ADD_FAILURE() << "no client row for message " << (int)id;
}

TEST_F(CharAttrTest, TheClientLocksTheCodeTheServerSendsAndDropsCodesPastTheSwitches)
{
    Load(AllTen());
    // Code 5, recoil, as the server's one byte; 7 from our writer.
    Dispatch(SC_CHARATTR_OPTION, test_Hex("05"));
    EXPECT_FALSE(charattr_OptionEnabled(CHARATTR_RECOILMUTE));
    EXPECT_EQ(charattr_Row(8)->recoilMute, 0.0f);
    uint8_t body[4];
    ASSERT_EQ(charattr_WriteLockMessage(7, body, sizeof body), 1);
    EXPECT_EQ(body[0], 0x07);
    EXPECT_EQ(charattr_OnLockMessage(body, 1), 0);
    EXPECT_FALSE(charattr_OptionEnabled(CHARATTR_SCOPEMUTE));
    // Codes 5 and 7 are locked by now, so this holds 0x0008 | 0x0010 = 0x0018.
    const uint32_t bits = charattr_GetOptionBits();

    // A code past 13 would index past the switches: logged and dropped, as is
    // an empty body. Trailing bytes are ignored.
    for (const char* bad : { "0E", "FF", "" }) {
        Dispatch(SC_CHARATTR_OPTION, test_Hex(bad));
        // The strings made by test_Hex live until the whole expression ends, so the data pointer
        // stays valid during the call.
        EXPECT_EQ(
            charattr_ReadLockMessage((const uint8_t*)test_Hex(bad).data(), (int32_t)test_Hex(bad).size()),
            -1);
    }
    EXPECT_EQ(charattr_GetOptionBits(), bits);
    for (int n = 1; n <= 10; n++)
        EXPECT_EQ(charattr_Row(n)->stealth, n + 0.5f) << n;
    EXPECT_NE(
        test_ReadFile("_errlog.txt").find("attribute lock dropped (1 bytes, code 14)"), std::string::npos);
    // 0x0D is 13, the last code with a switch; the second byte is the trailing one that gets
    // ignored.
    EXPECT_EQ(charattr_ReadLockMessage((const uint8_t*)"\x0D\x63", 2), 13);
    EXPECT_EQ(charattr_WriteLockMessage(14, body, sizeof body), -1);
    EXPECT_EQ(charattr_WriteLockMessage(0, body, 0), -1);
}

TEST_F(CharAttrTest, TheClientTakesTheServersOptionSet)
{
    Load(AllTen());
    charattr_SetOptionEnabled(CHARATTR_ATTRIBUTES, 0); // a lock the set clears
    // The body is a 16-bit number with its low byte first, so 03 30 reads as 0x3003.
    Dispatch(SC_CHARATTR_VALUE, test_Hex("03 30")); // bits 0x3003
    EXPECT_EQ(charattr_GetOptionBits(), 0x3003u);
    EXPECT_FALSE(charattr_OptionEnabled(CHARATTR_RUNMODIFIER));
    EXPECT_FALSE(charattr_OptionEnabled(CHARATTR_MANABONUS));
    // Too short: the switches stay.
    Dispatch(SC_CHARATTR_VALUE, test_Hex("00"));
    // One byte is half the number. The handler must not take it as 0x0000, which would turn all
    // eight switches on.
    EXPECT_EQ(charattr_GetOptionBits(), 0x3003u);
    EXPECT_NE(test_ReadFile("_errlog.txt").find("attribute option set dropped (1 bytes)"), std::string::npos);
    uint8_t body[2];
    ASSERT_EQ(charattr_WriteOptionMessage(0x2001, body, sizeof body), 2);
    EXPECT_EQ(std::string((const char*)body, 2), test_Hex("01 20"));
    EXPECT_EQ(charattr_WriteOptionMessage(1, body, 1), -1);
}

// ---- the tools -----------------------------------------------------------------------------

TEST_F(CharAttrTest, DeftoolShowsTheRowsAndWritesThemBackAsText)
{
    const std::string dir = filestest_Dir("charattrtool");
    ASSERT_TRUE(test_WriteFile(dir + "/in.def", kFull));
    ASSERT_EQ(filestest_RunTool("deftool charattr " + dir + "/in.def > " + dir + "/rows.txt"), 0);
    const std::string rows = test_ReadFile(dir + "/rows.txt");
    // Reals are printed with up to nine significant digits, enough to tell any two floats apart,
    // which is why 0.9 appears as 0.899999976.
    EXPECT_NE(
        rows.find(
            "CHARACTER1: stealth 0.25 hpbonus 10 manabonus 20.5 recoil 0.899999976 reload 0.800000012 "
            "xhair 0.699999988 xhairdx 0.600000024 scope 0.5 attributes 0x0C camo 1002 1003 1004 run -3\n"),
        std::string::npos)
        << rows;
    EXPECT_NE(rows.find("CHARACTER3: "), std::string::npos);
    EXPECT_NE(rows.find("\n4 of 10 characters\n"), std::string::npos) << rows;

    // Written back, the text reads as the same rows.
    ASSERT_EQ(filestest_RunTool("deftool charattr " + dir + "/in.def " + dir + "/out.def"), 0);
    ASSERT_EQ(filestest_RunTool("deftool charattr " + dir + "/out.def > " + dir + "/again.txt"), 0);
    // Because of those nine digits, equal listings mean equal float values, not just values that
    // look alike when rounded.
    EXPECT_EQ(test_ReadFile(dir + "/again.txt"), rows);
    EXPECT_NE(filestest_RunTool("deftool charattr " + dir + "/none.def 2>/dev/null"), 0);
}

TEST_F(CharAttrTest, PacketdumpShowsTheLockAndTheOptionSet)
{
    const std::string dir = filestest_Dir("charattrdump");
    // The dump files hold the message body alone, without an id byte; the option on the command
    // line says how to read it.
    ASSERT_TRUE(test_WriteFile(dir + "/lock", test_Hex("06")));
    ASSERT_TRUE(test_WriteFile(dir + "/bad", test_Hex("0E")));
    ASSERT_TRUE(test_WriteFile(dir + "/options", test_Hex("02 C0")));
    // A body with a bad code is reported in the output and does not make the tool fail, so the
    // exit code is still 0.
    ASSERT_EQ(
        filestest_RunTool("packetdump --lock " + dir + "/lock " + dir + "/bad > " + dir + "/lock.txt"), 0);
    const std::string lock = test_ReadFile(dir + "/lock.txt");
    EXPECT_NE(lock.find("attribute lock: code 6 XHAIR_MUTE\n"), std::string::npos) << lock;
    EXPECT_NE(lock.find("attribute lock: code past 13: dropped\n"), std::string::npos) << lock;
    ASSERT_EQ(filestest_RunTool("packetdump --options " + dir + "/options > " + dir + "/options.txt"), 0);
    const std::string options = test_ReadFile(dir + "/options.txt");
    // 02 C0 reads as 0xC002: 0x0002 is code 0, the abilities, while 0xC000 is bits 14 and 15,
    // which carry no switch.
    EXPECT_NE(
        options.find("attribute options: bits 0xc002, switched off: 0 ATTRIBUTES; bits 0xc000 ignored\n"),
        std::string::npos)
        << options;
}

} // namespace
