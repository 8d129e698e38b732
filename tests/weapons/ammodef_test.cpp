// "ammo.def": fields and their conversions, inheritance from the first
// definition, effect rows and the default table, lookups and impacts.
#include "weapons/ammodef.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/bytebuf.h"
#include "core/errlog.h"
#include "core/lineread.h"
#include "support/partfixture.h"
#include "support/files_env.h"
#include "support/gfxtest.h"
#include "support/testfs.h"
#include "terrain/decal.h"
#include "terrain/light.h"
#include "terrain/particles/particle.h"
#include "mp/csaction.h"
#include "weapons/wsnd.h"
#include "world/itemdef.h"

namespace {

// Writes small definition files, loads them and checks the resulting table, lookups, effects and
// launches. Most tests put their own definitions after kBase, whose first definition supplies
// inherited values and the default effect rows, so their first definition has index 1. Sounds,
// particles and items are looked up during the load and must be registered before it. The
// definition table outlives a load, which is why TearDown frees it; sounds, spawns, lights and
// round reports are recorded globally and cleared before each test.
class AmmoDefTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filestest_Setup();
        dir = filestest_Dir("ammo");
        wsnd_Reset();
        partfixture_Reset();
        light_ClearTable();
        roundrep_Clear();
        ErrLogEnabled = 1;
        std::remove("_errlog.txt");
    }
    void TearDown() override
    {
        // An existing table is refilled at its old size, so without this the next test would be
        // limited to this test's number of definitions.
        ammo_FreeDefs();
        ErrLogEnabled = 0;
        light_ClearTable();
        // Only the impact test opens a device; the others must not close one they never began.
        if (openedDevice) gfxtest_End();
    }
    // Loads with key 0, which reads the file as plain text. The check is an EXPECT because an
    // ASSERT cannot be used in a function that returns a value.
    int Load(const std::string& text)
    {
        std::string path = dir + "/ammo.def";
        EXPECT_TRUE(test_WriteFile(path, text));
        return ammo_LoadDefs(path.c_str(), 0);
    }
    static std::string Log() { return test_ReadFile("_errlog.txt"); }
    std::string dir;
    bool openedDevice = false;
};

const char kBase[] = "ammo default\r\n"
                     "velocity 900\r\nmax_age 2.5\r\nbullet_mass 0.25\r\ndrag 0.5\r\n"
                     "effects_table\r\n"
                     "dirt dirtfx DIRT_HIT 0\r\n"
                     "obj sparks OBJ_HIT 0\r\n"
                     "end\r\n"
                     "end\r\n";

// The pistol sets none of the three fields and takes them from definition 0, while the rocket's
// own values stand.
TEST_F(AmmoDefTest, MissingVelocityAgeAndMassComeFromTheFirstDefinition)
{
    Load(std::string(kBase)
        + "ammo pistol\r\nimpact_damage 30\r\nend\r\n"
          "ammo rocket\r\nvelocity 120\r\nmax_age 1\r\nbullet_mass 2\r\ndrag 1.5\r\nend\r\n");
    ASSERT_EQ(AmmoDefCount, 3);
    const AmmoDef* p = ammo_GetDef(1);
    EXPECT_STREQ(p->name, "pistol");
    EXPECT_EQ(p->velocity, 900);
    EXPECT_EQ(p->max_age, 155); // 2.5 s x 62
    // Fractions are stored with 16 bits below the point: 0.25 x 65536 = 0x4000.
    EXPECT_EQ(p->bullet_mass, 0x4000);
    // The first definition's drag of 0.5 would show as 0x8000 here if drag were inherited too.
    EXPECT_EQ(p->drag, 0x10000) << "drag has a default of its own, 1.0";
    EXPECT_EQ(p->impact_damage, 30);
    const AmmoDef* r = ammo_GetDef(2);
    EXPECT_EQ(r->velocity, 120);
    EXPECT_EQ(r->max_age, 62);
    EXPECT_EQ(r->bullet_mass, 0x20000);
    EXPECT_EQ(r->drag, 0x18000);
}

// One definition with a line for most fields, to pin how text becomes stored units: seconds times
// 62 frames, lengths and fractions times 65536, and degrees times 11930464.
TEST_F(AmmoDefTest, FieldConversions)
{
    wsnd_AddTrigger("LAUNCH", 200);
    uint16_t smoke = partfixture_Add("smoke");
    Load(std::string(kBase)
        + "ammo all\r\n"
          "flag shotgun\r\nflag NOGRAVITY\r\nflag nosuchflag\r\n"
          "arm_age 0.5\r\nerror 0.125\r\nbullet_radius 0.1\r\nimpact_AI_damage 12\r\n"
          "MF_Light 3\r\nkztype rounds_kz_C4\r\nkz_damage 70000\r\nkz_AI_damage 5\r\nspread_count 8\r\n"
          "kz_minradius 1.5\r\nkz_maxradius 10\r\nkz_pieslice 91\r\n"
          "ai_launch launch\r\nai_launcheffect SMOKE\r\nsecondary_effect none\r\n"
          "turnrate_maxpit 62\r\nturnrate_maxyaw 1\r\nboresight_maxang 10\r\nclimb_angle 0.5\r\nclimb_time "
          "2\r\n"
          "heat_det_range 120.9\r\nradar_det_range 7\r\nscorch_id 3\r\nscar_type 4\r\n"
          "light_move 2 255 128 1\r\nlight_impact 4 1 2 3 0\r\n"
          "secondary_anim 258\r\nkz_physics 1\r\ntracerRate 4\r\nrecoil 0\r\nbogus 1\r\n"
          "end\r\n");
    const AmmoDef* d = ammo_GetDef(ammo_FindIndex("ALL"));
    // Each flag line adds its bit to those already set, and the unrecognized flag between the
    // valid lines changes nothing.
    EXPECT_EQ(d->flag, 0x200000u | 0x400u);
    EXPECT_EQ(d->arm_age, 31);
    EXPECT_EQ(d->error, 8192);
    // 0.1 x 65536 is 6553.6; the fraction is dropped, not rounded.
    EXPECT_EQ(d->bullet_radius, 6553);
    EXPECT_EQ(d->impact_AI_damage, 12);
    // MF_LightSet records that the line was present, apart from the light number itself.
    EXPECT_EQ(d->MF_LightSet, 1);
    EXPECT_EQ(d->MF_Light, 3);
    EXPECT_EQ(d->kztype, 5);
    // Only the low 16 bits are kept: 70000 - 65536 = 4464.
    EXPECT_EQ(d->kz_damage, 70000 & 0xFFFF);
    EXPECT_EQ(d->kz_AI_damage, 5);
    EXPECT_EQ(d->spread_count, 8);
    EXPECT_EQ(d->kz_minradius, 0x18000);
    EXPECT_EQ(d->kz_maxradius, 10 << 16);
    EXPECT_EQ(d->kz_pieslice, 45u * 11930464u);
    EXPECT_STREQ(d->ai_launch->name, "LAUNCH");
    EXPECT_EQ(d->ai_launcheffect, smoke);
    EXPECT_EQ(d->secondary_effect, 0);
    EXPECT_EQ(d->turnrate_maxpit, 11930464); // 62 degrees a second is one a frame
    // 11930464 / 62 is 192426.8, cut to a whole number.
    EXPECT_EQ(d->turnrate_maxyaw, 192426);
    EXPECT_EQ(d->boresight_maxang, 119304640);
    EXPECT_EQ(d->climb_angle, 5965232);
    EXPECT_EQ(d->climb_time, 124);
    EXPECT_EQ(d->heat_det_range, 120);
    EXPECT_EQ(d->radar_det_range, 7);
    EXPECT_EQ(d->scorch_id, 3);
    EXPECT_EQ(d->scar_type, 4);
    EXPECT_EQ(d->light_moveRadius, 2 << 16);
    // Red, green and blue go into one number with red highest: 255, 128, 1 gives 0xFF8001.
    EXPECT_EQ(d->light_moveColour, 0xFF8001u);
    EXPECT_EQ(d->light_impactRadius, 4 << 16);
    EXPECT_EQ(d->light_impactColour, 0x010203u);
    EXPECT_EQ(d->light_impactTime, 10) << "a time of 0 becomes 10 frames";
    // Only the low byte is kept: 258 - 256 = 2.
    EXPECT_EQ(d->secondary_anim, 2);
    EXPECT_EQ(d->kz_physics, 1);
    EXPECT_EQ(d->tracerRate, 4);
    // An explicit 0 is stored and differs from leaving the line out, which gives 24.
    EXPECT_EQ(d->recoil, 0);
    std::string log = Log();
    EXPECT_NE(
        log.find("ammo.def(14): all at flag with param nosuchflag: unrecognized flag"), std::string::npos)
        << log;
    EXPECT_NE(log.find("all at bogus: unrecognized token"), std::string::npos) << log;
}

// These fields take fixed defaults and not the first definition's values. Effects stay null even
// though definition 0 has a table; the default rows are found at lookup time.
TEST_F(AmmoDefTest, DefaultsOfANewDefinition)
{
    Load(std::string(kBase) + "ammo bare\r\nend\r\n");
    const AmmoDef* d = ammo_GetDef(1);
    EXPECT_EQ(d->kz_pieslice, 0x7FFFFFFFu);
    EXPECT_EQ(d->turnrate_maxpit, -1);
    EXPECT_EQ(d->boresight_maxang, -1);
    EXPECT_EQ(d->recoil, 24);
    EXPECT_EQ(d->kztype, 0);
    EXPECT_EQ(d->effects, nullptr);
}

// The angle is halved as a whole number before it is scaled, so 90 and 91 both give 45 and 1 gives
// 0. A written 360 gives 2147483520, a little under the 0x7FFFFFFF of a definition without the
// line.
TEST_F(AmmoDefTest, PieSliceHalvesWholeDegrees)
{
    struct Case
    {
        const char* value;
        uint32_t stored;
    } cases[]
        = { { "90", 45u * 11930464u }, { "91", 45u * 11930464u }, { "1", 0 }, { "360", 180u * 11930464u } };
    std::string text = kBase;
    for (const Case& c : cases)
        text += std::string("ammo p") + c.value + "\r\nkz_pieslice " + c.value + "\r\nend\r\n";
    Load(text);
    for (const Case& c : cases)
        EXPECT_EQ(ammo_GetDef(ammo_FindIndex((std::string("p") + c.value).c_str()))->kz_pieslice, c.stored)
            << c.value;
}

// Index 0 is both the first definition and the answer for an unknown or null name, so a caller
// cannot tell a miss from the default by the index alone. Indexes below 0 or past the end also
// give definition 0.
TEST_F(AmmoDefTest, LookupsFallBackToTheDefault)
{
    Load(std::string(kBase) + "ammo Rifle\r\nend\r\n");
    EXPECT_EQ(ammo_FindIndex("rifle"), 1);
    EXPECT_EQ(ammo_FindIndex("nothing"), 0);
    EXPECT_EQ(ammo_FindIndex(nullptr), 0);
    EXPECT_EQ(ammo_GetDef(-1), ammo_GetDef(0));
    EXPECT_EQ(ammo_GetDef(2), ammo_GetDef(0));
    ammo_FindKillZones();
    EXPECT_EQ(AmmoKillZones[0], ammo_GetDef(0)) << "a missing \"satchel\" gives the default";
}

// Mixes good rows with a duplicate, a short row, an unknown tag and an unknown particle. The bad
// rows are logged and reading goes on to the closing "end".
TEST_F(AmmoDefTest, EffectRowsAndTheDefaultTable)
{
    const WsndTrigger* dirt = wsnd_AddTrigger("DIRT_HIT", 30);
    const WsndTrigger* obj = wsnd_AddTrigger("OBJ_HIT", 30);
    const WsndTrigger* metal = wsnd_AddTrigger("METAL_HIT", 30);
    // Registered with a range of 80, above the limit, so that the cap on zipRange shows.
    const WsndTrigger* zip = wsnd_AddTrigger("ZIP", 80);
    partfixture_Add("dirtfx");
    uint16_t sparks = partfixture_Add("sparks");
    uint16_t trail = partfixture_Add("trail");
    Load(std::string(kBase)
        + "ammo round\r\neffects_table\r\n"
          "metal sparks METAL_HIT 5\r\n"
          "move trail none 0\r\n"
          "zip none ZIP 0\r\n"
          "metal sparks METAL_HIT 5\r\n"
          "stone\r\n"
          "lava none none 0\r\n"
          "wood nofx none 0\r\n"
          "end\r\nend\r\n");
    const AmmoEffect* table = ammo_DefaultEffects();
    EXPECT_EQ(table[5].sound, dirt);
    EXPECT_EQ(table[4].sound, obj);
    EXPECT_EQ(table[4].particle, sparks);
    // The default table is indexed by kind. A row the file never mentions still carries its own
    // kind number, with no sound.
    EXPECT_EQ(table[7].kind, 7);
    EXPECT_EQ(table[7].sound, nullptr);

    const AmmoDef* d = ammo_GetDef(1);
    // Rows are stored in kind order, not file order. The second metal row, the short stone row and
    // lava add nothing, while wood stays in spite of its unknown particle.
    ASSERT_EQ(d->effectCount, 4); // move, zip, wood, metal in kind order
    EXPECT_EQ(d->effects[0].kind, 1);
    EXPECT_EQ(d->effects[1].kind, 3);
    EXPECT_EQ(d->effects[2].kind, 17);
    EXPECT_EQ(d->effects[2].particle, 0) << "an unknown particle leaves 0";
    EXPECT_EQ(d->effects[3].kind, 18);
    EXPECT_EQ(d->effects[3].sound, metal);
    EXPECT_EQ(d->effects[3].alarmSize, 0);
    EXPECT_EQ(d->moveParticle, trail);
    EXPECT_EQ(d->zipRange, 50 << 16) << "an 80-unit sound set is capped at 50";
    EXPECT_EQ(ammo_GetDirtSound(1), dirt) << "no dirt row: the default table's";
    EXPECT_EQ(ammo_GetDirtSound(0), dirt);
    // An index past the end gives null here, unlike ammo_GetDef, which falls back to definition 0.
    EXPECT_EQ(ammo_GetDirtSound(2), nullptr);
    std::string log = Log();
    for (const char* m : { "redefining the effect", "wrong number of columns", "lava: unknown effect tag",
             "nofx: unknown particle id" })
        EXPECT_NE(log.find(m), std::string::npos) << m << "\n" << log;
    ammo_PreloadSounds();
    int preloads = 0;
    // Counts only plays marked as preloads, so any other recorded play would not disturb the
    // total.
    for (int i = 0; i < wsnd_PlayCount(); i++)
        preloads += wsnd_PlayAt(i)->how == WSND_PRELOAD;
    EXPECT_EQ(preloads, 4); // two default rows, metal and zip
    (void)zip;
}

TEST_F(AmmoDefTest, ImpactsPlayTheRowOfTheKind)
{
    // Dynamic lights need a device that draws them: Direct3D on the recording device.
    ASSERT_NE(gfxtest_Begin(), nullptr);
    // Set before the device is opened, so that TearDown still ends the session if the ASSERT on
    // opening leaves the test early.
    openedDevice = true;
    D3DRecProfile profile;
    d3dtest_DefaultProfile(&profile);
    ASSERT_EQ(gfxtest_Open(&profile), 0);
    const WsndTrigger* dirt = wsnd_AddTrigger("DIRT_HIT", 30);
    const WsndTrigger* obj = wsnd_AddTrigger("OBJ_HIT", 30);
    const WsndTrigger* metal = wsnd_AddTrigger("METAL_HIT", 30);
    partfixture_Add("dirtfx");
    partfixture_Add("sparks");
    Load(std::string(kBase)
        + "ammo he\r\nscar_type 6\r\nlight_impact 2 255 0 0 1\r\neffects_table\r\nmetal none METAL_HIT "
          "0\r\nend\r\n"
          "end\r\n");
    AmmoDef* he = ammo_GetDef(1);
    struct Case
    {
        int32_t kind;
        // Kind 18 has a row in "he" itself and 5 uses the dirt row of the default table. 40 and -3
        // have no row of their own and end at the obj row; 0 plays nothing.
        const WsndTrigger* sound;
    } cases[] = { { 18, metal }, { 40, obj }, { -3, obj }, { 5, dirt }, { 0, nullptr } };
    for (const Case& c : cases) {
        wsnd_ClearPlays();
        // Asks for sound only, so the same loop also shows that no particle or light appears
        // without IMPACT_VISUAL.
        ImpactRequest r = { nullptr, nullptr, 1 << 16, 2 << 16, 3 << 16, IMPACT_SOUND, nullptr, nullptr };
        ammo_PlayImpactEffect(he, c.kind, &r);
        if (!c.sound) {
            EXPECT_EQ(wsnd_PlayCount(), 0) << c.kind;
            continue;
        }
        ASSERT_EQ(wsnd_PlayCount(), 1) << c.kind;
        EXPECT_EQ(wsnd_PlayAt(0)->trigger, c.sound) << c.kind;
        EXPECT_EQ(wsnd_PlayAt(0)->how, WSND_DELAYED);
        EXPECT_EQ(wsnd_PlayAt(0)->position.y, 2 << 16);
    }
    EXPECT_EQ(part_SpawnCount(), 0) << "without the visual flag nothing is shown";
    EXPECT_EQ(LightCount, 0);

    alignas(8) unsigned char wall[668] = {};
    Dcb* target = reinterpret_cast<Dcb*>(wall);
    ImpactRequest r = { target, nullptr, 0, 0, 10 << 16, IMPACT_VISUAL, nullptr, nullptr };
    // The two visuals come from different places: kind 40 takes its particle from the default obj
    // row, and the light comes from the light_impact line of "he".
    ammo_PlayImpactEffect(he, 40, &r);
    ASSERT_EQ(part_SpawnCount(), 1);
    EXPECT_EQ(part_SpawnAt(0)->orient, target);
    ASSERT_EQ(LightCount, 1);
    const DynamicLight& l = LightTable[0];
    EXPECT_EQ(l.flags, 0x101u) << "in use, kind mark 0x100";
    EXPECT_EQ(l.position.z, (10 << 16) + (1 << 16)) << "raised by half the radius";
    EXPECT_EQ(l.radius, 2 << 16);
    EXPECT_FLOAT_EQ(l.red, 255.0f / 256);
    EXPECT_EQ(l.green, 0.0f);
    EXPECT_EQ(l.type, 2);
    // The line's last value is 1 second, stored as 62 frames.
    EXPECT_EQ(l.countdown, 62);
}

// The load stops at the inner "ammo" line and returns 1. Definitions read up to that point are
// kept, so the count is 2 and "second" resolves to index 0.
TEST_F(AmmoDefTest, AmmoLineInsideADefinitionStopsReading)
{
    EXPECT_EQ(Load(std::string(kBase) + "ammo first\r\nvelocity 5\r\nammo second\r\nend\r\n"), 1);
    EXPECT_EQ(AmmoDefCount, 2);
    EXPECT_EQ(ammo_FindIndex("second"), 0);
    EXPECT_NE(Log().find("ammo.def(13): first at end: definition missing end"), std::string::npos) << Log();
}

// The first load sizes the table for two definitions. On the reload "b" finds no slot, is logged
// and dropped, and the count stays at 2.
TEST_F(AmmoDefTest, MoreDefinitionsThanCountedAreRefusedOnReload)
{
    Load(std::string(kBase) + "ammo a\r\nend\r\n");
    ASSERT_EQ(AmmoDefCount, 2);
    // The table exists, so the next load refills it without counting again.
    Load(std::string(kBase) + "ammo a\r\nend\r\nammo b\r\nvelocity 3\r\nend\r\n");
    EXPECT_EQ(AmmoDefCount, 2);
    EXPECT_EQ(ammo_FindIndex("b"), 0);
    EXPECT_NE(Log().find("Used up ammo def slots"), std::string::npos);
    EXPECT_NE(
        Log().find("ammo.def(13): ammo at b with param : no more space, increase alloc"), std::string::npos)
        << Log();
}

// Builds a keyed file from plain text and loads it with the same key, then launches "mortar" with
// no shooter to see the round report, sound and particle that still follow.
TEST_F(AmmoDefTest, KeyedFileAndLaunchWithoutWeapon)
{
    wsnd_AddTrigger("WHOOSH", 10);
    partfixture_Add("flash");
    std::string text = std::string(kBase)
        + "ammo mortar\r\nai_launch whoosh\r\nai_launcheffect flash\r\n"
          "MF_Light 9\r\nend\r\n";
    ByteBuffer b;
    bytebuf_Init(&b);
    ASSERT_EQ(cfg_BuildKeyedDef(text.data(), text.size(), DEFKEY_AMMO, &b), 0);
    std::string path = dir + "/keyed.def";
    // The size is passed along with the data because keyed bytes may include zeros, which would
    // cut a plain C string short.
    ASSERT_TRUE(test_WriteFile(path, std::string((const char*)bytebuf_GetData(&b), bytebuf_GetSize(&b))));
    bytebuf_Release(&b);
    ammo_LoadDefs(path.c_str(), DEFKEY_AMMO);
    ASSERT_EQ(ammo_FindIndex("mortar"), 1);

    Orient at = { 5 << 16, 6 << 16, 7 << 16, 0, 0, 0 };
    // The null is the shooter. MF_Light is set on this definition, but no light is added without
    // one.
    wpn_LaunchAmmo(&at, nullptr, 1);
    ASSERT_EQ(roundrep_Count(), 1);
    EXPECT_EQ(roundrep_At(0)->flags, (uint32_t)ROUNDREP_AMMO);
    EXPECT_EQ(roundrep_At(0)->value, 1);
    EXPECT_EQ(roundrep_At(0)->launch.x, 5 << 16);
    ASSERT_EQ(wsnd_PlayCount(), 1);
    EXPECT_EQ(wsnd_PlayAt(0)->how, WSND_DELAYED);
    ASSERT_EQ(part_SpawnCount(), 1);
    EXPECT_EQ(part_SpawnAt(0)->request.flags, (uint32_t)PART_SPAWN_POSDIR);
    EXPECT_GT(part_SpawnAt(0)->request.direction.x, 0) << "yaw 0 points along +x";
    EXPECT_EQ(LightCount, 0) << "no shooter carries the flash";
}

// Kept at file scope because the hook is a plain function pointer and its lambda cannot capture.
std::vector<int32_t> Enabled;

// Item ids in the items file are 100000 above those written in the ammo file, so 50 finds item
// 100050. An id that is not found falls back to an item with the definition's own name, and after
// that to 0.
TEST_F(AmmoDefTest, TracerItemsByIdThenByNameAndEnabled)
{
    // The dummy takes index 0, so a tracer value of 0 can only mean that nothing was found.
    ASSERT_TRUE(test_WriteFile(dir + "/items.def",
        "begin dummy\r\nid 100001\r\nend\r\nbegin tracer\r\nid 100050\r\nend\r\n"
        "begin Rifle\r\nid 100060\r\nend\r\n"));
    item_LoadDefs((dir + "/items.def").c_str(), 0);
    Enabled.clear();
    AmmoEnableItemType = [](int32_t index) { Enabled.push_back(index); };
    Load(std::string(kBase)
        + "ammo rifle\r\nfrndlyTrcrID 50\r\nfoeTrcrID 77\r\nend\r\n"
          "ammo other\r\nfoeTrcrID 77\r\nfrndlyTrcrID 78\r\nend\r\n");
    // The hook is global, so it is removed before later tests load definitions.
    AmmoEnableItemType = nullptr;
    // The items can go before the checks, because the definitions hold item indexes and not
    // pointers.
    item_FreeDefs();
    const AmmoDef* r = ammo_GetDef(1);
    EXPECT_EQ(r->frndlyTrcrID, 1);
    EXPECT_EQ(r->foeTrcrID, 2) << "no item 77: the item named like the definition";
    EXPECT_EQ(ammo_GetDef(2)->foeTrcrID, 0);
    // The hook runs once for each tracer that was found; the two misses of "other" add nothing.
    EXPECT_EQ(Enabled, (std::vector<int32_t> { 1, 2 }));
    std::string log = Log();
    EXPECT_NE(log.find("ammo.def(16): foeTrcrID at 77: couldn't find ammodef type_id"), std::string::npos)
        << log;
    EXPECT_NE(log.find("frndlyTrcrID at 78: couldn't find ammodef frndlyTrcrID"), std::string::npos) << log;
}

// With no definitions read, ammo_GetDef still returns a usable record whose velocity is -1, since
// there was nothing to inherit from. An impact with a null definition and an unlisted kind must
// then do nothing audible.
TEST_F(AmmoDefTest, EmptyOrMissingFileStillAnswersLookups)
{
    Load("// nothing\r\n");
    EXPECT_EQ(AmmoDefCount, 0);
    const AmmoDef* d = ammo_GetDef(3);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->velocity, -1);
    EXPECT_EQ(ammo_GetDirtSound(0), nullptr);
    ImpactRequest r = { nullptr, nullptr, 0, 0, 0, IMPACT_SOUND | IMPACT_VISUAL, nullptr, nullptr };
    ammo_PlayImpactEffect(nullptr, 99, &r);
    EXPECT_EQ(wsnd_PlayCount(), 0);
}

} // namespace
