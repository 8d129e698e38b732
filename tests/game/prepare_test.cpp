// The preparation passes over a loaded mission's objects: stage order and
// redraws, the bindings to item definitions, the client's destroy of dead
// placed objects, ambient effects at emitter nodes, goal names and the
// building-part table.
#include "game/prepare.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/mem.h"
#include "core/str.h"
#include "core/svclog.h"
#include "core/text.h"
#include "core/textlookup.h"
#include "mission/event.h"
#include "core/netgame.h"
#include "render/modelfixture.h"
#include "render/models/gpm.h"
#include "soldiers/animmap.h"
#include "soldiers/charattr.h"
#include "soldiers/persondcb.h"
#include "soldiers/player.h"
#include "support/partfixture.h"
#include "support/files_env.h"
#include "support/gfxtest.h"
#include "support/testfs.h"
#include "render/objlights.h"
#include "terrain/light.h"
#include "terrain/particles/particle.h"
#include "world/bms.h"
#include "world/coll.h"
#include "world/health.h"
#include "world/itemdef.h"

namespace {

// World coordinates are 16.16 fixed point, so 10 * UNIT is stored as 655360; the effect test
// spells out such raw values.
const int32_t UNIT = 65536;

// Short ids of the fixture's definitions.
enum
{
    ID_CAMO5 = 5005, // character type 5's body
    ID_CAMO6 = 5006,
    ID_CAMO7 = 5007,
    ID_CAMO8 = 5008,
    ID_EXTRA = 2143,
    ID_COMMON = 1904,
    ID_HELI = 4500,
    ID_TRUCK = 3001,
    ID_HUT = 4001,
    ID_SOLDIER = 1001,
    ID_TRANSPORT = 4529,
    // Defined in the fixture but never placed, so its model must still be unloaded after a pass.
    ID_UNUSED = 9999,
};

// A small model with emitter nodes "SMOKE" at (1, 0, 0) and (0, 2, 0) and
// one other node.
std::string BoxModel()
{
    ModelSource s;
    SmallModel(s);
    s.Header().nodeCount = 3;
    // The node array comes from the model source itself, so that Bytes() can write it out with the
    // header.
    s.Header().nodes = s.Array<ModelNode>(3);
    // The third name is in lower case on purpose: the effect test expects both it and "SMOKE" to
    // match, while "LOOK" must not.
    const char* names[3] = { "SMOKE", "LOOK", "smoke" };
    // Offsets from the model's origin. For a truck at (10, 20, 0) with yaw 0 the two smoke nodes
    // land at (11, 20, 0) and (10, 22, 0).
    const int32_t at[3][3] = { { UNIT, 0, 0 }, { 0, 0, UNIT }, { 0, 2 * UNIT, 0 } };
    for (int i = 0; i < 3; i++) {
        str_Copy(s.Header().nodes[i].name, sizeof s.Header().nodes[i].name, names[i]);
        memcpy(s.Header().nodes[i].pos, at[i], sizeof at[i]);
    }
    return s.Bytes();
}

// Both values are written by CountDestroy. The counter is reset in SetUp and again before each
// case of the destroy test, so a case sees its own events alone.
int g_destroyEvents;
int32_t g_destroyArgument;
void CountDestroy(Dcb*, int32_t event, int32_t argument)
{
    // Other events may reach the same handler during a pass; they must not count as a destroy.
    if (event == DCBEV_DESTROYED) {
        g_destroyEvents++;
        g_destroyArgument = argument;
    }
}

// Counts definitions whose normal model is bound. Taken at a redraw, the number tells how far
// loading has got.
int32_t LoadedDefs()
{
    int32_t n = 0;
    for (int32_t i = 0; i < ItemDefCount; i++)
        n += ItemDefs[i].model_normal != nullptr;
    return n;
}

// Installed as the redraw hook, it writes to the same log as the pass itself, so the order of the
// lines shows which definitions were loaded before each redraw.
void LogRedraw()
{
    svclog_Add("redraw %d", (int)LoadedDefs());
}

// Fixture that builds a small world from nothing: one model file shared by all definitions, eight
// character types, the object pools and the game's global settings. Tests place objects by pool
// slot, run a pass and read the pools back. As nearly all of this is global state, TearDown must
// undo whatever a test or a derived fixture changes.
class Prepare : public ::testing::Test
{
protected:
    // These are members rather than locals of the helper because EventTable and EventActions point
    // at them until TearDown clears the pointers.
    MissionEvent event {};
    EventAction action {};
    void SetUp() override
    {
        filestest_Setup();
        gpm_Reset(0);
        // Every definition made by Def names this model, so it has to exist before a pass loads
        // anything.
        ASSERT_TRUE(test_WriteFile("box.3di", BoxModel()));
        std::string camo;
        // Character type n wears item 5000 + n, so type 5 maps to ID_CAMO5. Types 1 to 4 name
        // items for which the fixture has no definition.
        for (int n = 1; n <= 8; n++)
            camo += "[CHARACTER" + std::to_string(n) + "]\r\nJUNGLE_CAMMO = " + std::to_string(5000 + n) + "\r\n";
        ASSERT_TRUE(test_WriteFile("charattr.def", camo));
        ASSERT_EQ(charattr_Load(), 1);
        item_FreeDefs();
        // Taking index 0 here gives the definitions that tests place a nonzero type index, which
        // tells them apart from a zeroed slot.
        Def(1, ITEM_OBJECT, 0); // index 0, never placed
        for (int32_t id : { ID_CAMO5, ID_CAMO6, ID_CAMO7, ID_CAMO8 })
            Def(id, ITEM_PERSON, 100);
        Def(ID_EXTRA, ITEM_OBJECT, 0);
        Def(ID_COMMON, ITEM_OBJECT, 0);
        Def(ID_HELI, ITEM_VEHICLE, 500);
        ItemDef* truck = Def(ID_TRUCK, ITEM_VEHICLE, 300);
        str_Copy(truck->husk, sizeof truck->husk, "box");
        str_Copy(truck->husk_final, sizeof truck->husk_final, "box");
        truck->mana = 7;
        // The first timing value is what a bound truck must show as its destroy_timer.
        truck->destroy_timing[0] = 124;
        Def(ID_HUT, ITEM_BUILDING, 0);
        ItemDef* soldier = Def(ID_SOLDIER, ITEM_PERSON, 80);
        soldier->mana = 50;
        str_Copy(soldier->anim_def, sizeof soldier->anim_def, "soldier");
        Def(ID_TRANSPORT, ITEM_VEHICLE, 400);
        Def(ID_UNUSED, ITEM_OBJECT, 0);
        ASSERT_EQ(dcb_AllocPoolsAt(0), 0);
        NetGame = 0;
        // Tests run as the server by default, which keeps the client's destroy of dead objects out
        // of them; the destroy test switches this per case.
        LocalServer = 1;
        GameDifficulty = 0;
        // The local player's type is 6 while the body that PlaceMission places is of type 5, so a
        // test can tell which of the two caused a model to load.
        mission_SetPlayerClass(6);
        // Cleared after the loading above, so that the first line a test reads is the one written
        // by its own pass.
        svclog_Clear();
        g_destroyEvents = 0;
        PrepareRedrawHook = LogRedraw;
    }
    void TearDown() override
    {
        PrepareRedrawHook = nullptr;
        // The table points at members of this fixture, which go away with it.
        EventTable = nullptr;
        EventActions = nullptr;
        EventCount = EventActionCount = 0;
        LocalPlayer.object = nullptr;
        // BuildingParts installs its own shape function; left in place it would answer for the
        // objects of later tests.
        coll_ShapeOf = nullptr;
        GameDifficulty = 0;
        NetGame = LocalServer = 0;
        mission_SetPlayerClass(0);
        // Taken down from user to used: the objects point at definitions and models, and the
        // definitions point at models, so the world and its pools go first and the model store
        // after the definitions.
        world_Clear();
        dcb_FreePools();
        item_ForgetModels();
        item_FreeDefs();
        gpm_Reset(0);
        partfixture_Reset();
    }
    // Appends a definition that uses the shared model. The caller gets the pointer back to fill in
    // further fields before a pass reads them.
    static ItemDef* Def(int32_t id, int32_t kind, int16_t hp)
    {
        ItemDef* d = item_NewDef();
        d->id = id;
        d->kind = kind;
        d->hp = hp;
        str_Copy(d->graphic, sizeof d->graphic, "box");
        return d;
    }
    // Fills a slot by hand as a mission load would, with the type but without binding def or
    // model; that is left to the pass or to the test. All objects get the same place, which the
    // indoors check relies on.
    static Dcb* Place(Dcb* pool, int32_t* used, int32_t slot, int32_t id)
    {
        Dcb* o = &pool[slot];
        o->type_index = item_FindById(id);
        o->place = { 10 * UNIT, 20 * UNIT, 0, 0, 0, 0 };
        // The count is a high-water mark, not a number of objects: placing in slot 3 of an empty
        // pool makes it 4 and leaves slots 0 to 2 free, so passes must cope with gaps.
        if (*used <= slot) *used = slot + 1;
        return o;
    }
    // A truck and a building, a soldier and a player body of character type 5.
    void PlaceMission()
    {
        Place(MItems, &MItemCount, 0, ID_TRUCK);
        // Slot 1 leaves slot 0 as a gap below the count.
        Place(DItems, &DItemCount, 1, ID_HUT);
        Place(OItems, &OItemCount, 0, ID_SOLDIER);
        Dcb* body = Place(OItems, &OItemCount, 1, ID_SOLDIER);
        body->flags = DCB_PLAYER_BODY;
        // The body is placed as an ordinary soldier; preparation must swap its type for the one
        // that character type 5 wears.
        body->char_class = 5;
    }
    // Sets up a mission with one event holding one action, of type 39 and kind 2. With it the
    // transport's model is expected to load, and without it to stay unloaded.
    void UseTransportHelicopters()
    {
        action.type = 39;
        action.kind = 2;
        event.actionCount = 1;
        EventTable = &event;
        EventActions = &action;
        EventCount = EventActionCount = 1;
    }
    static std::vector<std::string> Log()
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < svclog_Count(); i++)
            out.push_back(svclog_Line(i));
        return out;
    }
};

TEST_F(Prepare, StagesRunInOrderWithRedrawsBetweenThem)
{
    PlaceMission();
    UseTransportHelicopters();
    game_PrepareMissionObjects(1);
    // Loaded definitions at each redraw: the player's body (type 6), item
    // 2143 and the common type; then the helicopter; then the truck; then
    // the building.
    const std::vector<std::string> expected = {
        "game_PrepareMissionObjects 1",
        "redraw 3",
        "redraw 3",
        "redraw 4",
        "redraw 5",
        "redraw 6",
    };
    // The six models at the last redraw are those of body type 6, item 2143, the common item, the
    // transport, the truck and the hut. The placed people's models are not in any of these counts.
    EXPECT_EQ(Log(), expected);
    EXPECT_NE(ItemDefs[item_FindById(ID_CAMO6)].model_normal, nullptr);
    EXPECT_EQ(ItemDefs[item_FindById(ID_CAMO7)].model_normal, nullptr) << "only the local player's type";
    EXPECT_NE(ItemDefs[item_FindById(ID_TRANSPORT)].model_normal, nullptr);
    EXPECT_EQ(ItemDefs[item_FindById(ID_UNUSED)].model_normal, nullptr);
}

TEST_F(Prepare, NetworkGamesEnableEveryPlayableBodyAndNoActionNoTransport)
{
    // The player class is still 6, yet in a network game the bodies of types 5 to 8 must all load.
    // No event table is set, so the transport must not.
    NetGame = 1;
    game_PrepareMissionObjects(0);
    for (int32_t id : { ID_CAMO5, ID_CAMO6, ID_CAMO7, ID_CAMO8 })
        EXPECT_NE(ItemDefs[item_FindById(id)].model_normal, nullptr) << id;
    EXPECT_EQ(ItemDefs[item_FindById(ID_TRANSPORT)].model_normal, nullptr);
}

TEST_F(Prepare, RefreshZeroPreparesTheSameObjectsWithoutRedrawing)
{
    PlaceMission();
    game_PrepareMissionObjects(1);
    // Five redraws here as well, though no transport was asked for: the number follows the stages,
    // not the models loaded.
    EXPECT_EQ(svclog_CountPrefix("redraw"), 5);
    // Copies the raw bytes of all pools, which lie in one block starting at OItems. Pointers are
    // compared too, so the second pass has to bind the same definitions and models at the same
    // addresses.
    const std::vector<uint8_t> withRedraws((const uint8_t*)OItems, (const uint8_t*)(OItems + DCB_TOTAL));

    // Both the objects and the loaded models are dropped, so that the second pass has the same
    // work to do as the first. The definitions stay, which keeps their addresses.
    world_Clear();
    item_ForgetModels();
    PlaceMission();
    svclog_Clear();
    game_PrepareMissionObjects(0);
    EXPECT_EQ(svclog_CountPrefix("redraw"), 0);
    EXPECT_EQ(svclog_Line(0), std::string("game_PrepareMissionObjects 0"));
    const std::vector<uint8_t> without((const uint8_t*)OItems, (const uint8_t*)(OItems + DCB_TOTAL));
    EXPECT_TRUE(withRedraws == without) << "every object prepared alike";
}

TEST_F(Prepare, ObjectsTakeTheirDefinitionsValues)
{
    PlaceMission();
    Dcb* stray = Place(MItems, &MItemCount, 2, ID_TRUCK);
    // The pass has to check the index against the table's size before using it; a slot it cannot
    // resolve keeps a null def.
    stray->type_index = ItemDefCount + 5; // a type the definitions do not have
    game_PrepareMissionObjects(0);

    const Dcb* truck = &MItems[0];
    const ItemDef* def = &ItemDefs[item_FindById(ID_TRUCK)];
    ASSERT_EQ(truck->def, def);
    ASSERT_NE(def->model_normal, nullptr);
    EXPECT_EQ(truck->model, def->model_normal);
    EXPECT_EQ(truck->husk_model, def->model_husk);
    // The husk names are set in the fixture, so this rules out the line above passing on two null
    // pointers.
    EXPECT_NE(truck->husk_model, nullptr);
    EXPECT_EQ(truck->final_husk_model, def->model_husk_final);
    EXPECT_NE(truck->final_husk_model, nullptr);
    EXPECT_EQ(truck->destroy_timer, 124);
    EXPECT_EQ(truck->hit_points, 300);
    EXPECT_EQ(truck->mana, 7);
    EXPECT_EQ(stray->def, nullptr) << "left alone";

    // People: full health and mana; a player's body wears its type's camouflage.
    const Dcb* soldier = &OItems[0];
    EXPECT_EQ(soldier->def, &ItemDefs[item_FindById(ID_SOLDIER)]);
    EXPECT_EQ(soldier->hit_points, 80);
    EXPECT_EQ(soldier->mana, 50);
    const Dcb* body = &OItems[1];
    EXPECT_EQ(body->type_index, item_FindById(ID_CAMO5));
    EXPECT_EQ(body->def, &ItemDefs[body->type_index]);
    EXPECT_EQ(body->model, body->def->model_normal);
    // 100 is the camouflage definition's health; 80 would mean it was taken from the soldier
    // definition before the type was swapped.
    EXPECT_EQ(body->hit_points, 100);
}

TEST_F(Prepare, TheLocalPlayersHealthFollowsTheDifficulty)
{
    PlaceMission();
    LocalPlayer.object = &OItems[1];
    const struct
    {
        int32_t difficulty, netGame;
        int16_t hp;
    } cases[] = { { -1, 0, 200 }, { 0, 0, 100 }, { 1, 0, 50 }, { -1, 1, 100 } };
    // The pass runs repeatedly over the same objects, giving 200, 100, 50 and 100. Health must
    // therefore be worked out from the definition's 100 each time and not from the value the
    // previous case left. The last case shows that a network game ignores the difficulty.
    for (const auto& c : cases) {
        GameDifficulty = c.difficulty;
        NetGame = c.netGame;
        game_PrepareMissionObjects(0);
        EXPECT_EQ(OItems[1].hit_points, c.hp) << c.difficulty << " " << c.netGame;
        EXPECT_EQ(OItems[0].hit_points, 80) << "another person keeps the definition's";
    }
}

TEST_F(Prepare, OnlyAClientDestroysPlacedDeadObjectsThatAreNoPlayersBodies)
{
    const struct
    {
        int32_t localServer;
        uint32_t flags;
        int destroyed;
    } cases[] = {
        { 0, DCB_NOT_ALIVE, 1 },
        { 0, DCB_HUSK, 1 },
        { 0, DCB_NOT_ALIVE | DCB_HUSK, 1 },
        { 0, 0, 0 },
        { 0, DCB_PLAYER_BODY | DCB_NOT_ALIVE, 0 },
        { 1, DCB_NOT_ALIVE | DCB_HUSK, 0 },
    };
    for (const auto& c : cases) {
        // A destroyed truck from the previous case must not carry its flags or health into this
        // one.
        world_Clear();
        svclog_Clear();
        g_destroyEvents = 0;
        LocalServer = c.localServer;
        Dcb* truck = Place(MItems, &MItemCount, 3, ID_TRUCK);
        truck->flags = c.flags;
        truck->event_handler = CountDestroy;
        Dcb* hut = Place(DItems, &DItemCount, 0, ID_HUT);
        hut->flags = c.flags;
        hut->event_handler = CountDestroy;
        game_PrepareMissionObjects(0);
        const std::string what = std::to_string(c.localServer) + " " + std::to_string(c.flags);
        // The truck and the hut have the same flags, so either both are destroyed or neither.
        EXPECT_EQ(g_destroyEvents, c.destroyed ? 2 : 0) << what;
        EXPECT_EQ(svclog_CountPrefix("client_DestroyObject"), c.destroyed ? 2 : 0) << what;
        if (c.destroyed) {
            // Object numbers run through all the pools: MITEMS begins at 256, so slot 3 is 259,
            // and DITEMS begins at 1456, the number of the hut in slot 0.
            EXPECT_EQ(svclog_CountPrefix("client_DestroyObject 259 0 1"), 1) << "MITEMS slot 3 is object 259";
            EXPECT_EQ(svclog_CountPrefix("client_DestroyObject 1456 0 1"), 1);
            EXPECT_EQ(g_destroyArgument, 1);
            EXPECT_EQ(truck->hit_points, 0) << what;
            EXPECT_EQ(truck->flags & (DCB_NOT_ALIVE | DCB_HUSK), 0u) << "cleared before the destroy";
        } else {
            // An object that is not destroyed still gets its definition's health, even when its
            // flags say it is dead. The truck is checked because the hut's definition has 0 health
            // and could not show a difference.
            EXPECT_EQ(truck->hit_points, 300) << what;
            EXPECT_EQ(truck->flags, c.flags) << what;
        }
    }
}

TEST_F(Prepare, AmbientEffectsStartAtEmitterNodesOrAtTheObject)
{
    ItemDef* truck = &ItemDefs[item_FindById(ID_TRUCK)];
    // The first name is the effect and the second the model node it starts from. The truck's
    // "smoke" matches two nodes, so it gets two effects; the hut's "NONE" matches no node and its
    // effect starts at the object's own place.
    str_Copy(truck->particlefx, sizeof truck->particlefx, "exhaust");
    str_Copy(truck->particlefx2, sizeof truck->particlefx2, "smoke");
    ItemDef* hut = &ItemDefs[item_FindById(ID_HUT)];
    str_Copy(hut->particlefx, sizeof hut->particlefx, "chimney");
    str_Copy(hut->particlefx2, sizeof hut->particlefx2, "NONE");
    ItemDef* heli = &ItemDefs[item_FindById(ID_HELI)];
    str_Copy(heli->particlefx, sizeof heli->particlefx, "rotorwash");
    heli->attrib = ITEMA_POWERUP; // bit 1: things of this type carry no ambient effect
    ItemDef* soldier = &ItemDefs[item_FindById(ID_SOLDIER)];
    str_Copy(soldier->particlefx, sizeof soldier->particlefx, "breath");
    soldier->attrib = ITEMA_POWERUP; // people have theirs regardless

    PlaceMission();
    Place(MItems, &MItemCount, 1, ID_HELI);
    game_PrepareMissionObjects(0);
    // The truck moves, so its transform is rebuilt from its place (yaw 0 at
    // (10, 20, 0)) before the nodes are placed; both "SMOKE" nodes match.
    MItems[0].transform = {};
    for (const char* name : { "exhaust", "chimney", "breath" })
        partfixture_Add(name); // a definition of each name
    // Drops requests made so far, so that the count below covers the attaching alone.
    part_ClearSpawns();
    game_AttachObjectEffects();

    std::vector<std::string> spawned;
    for (int32_t i = 0; i < part_SpawnCount(); i++) {
        const EffectSpawnRequest& r = part_SpawnAt(i)->request;
        spawned.push_back(std::string("part_SpawnEffect ") + r.definition + " " + std::to_string(r.position.x) + " "
            + std::to_string(r.position.y) + " " + std::to_string(r.position.z));
    }
    // The order is the truck's nodes as they stand in the model, then the hut, then the soldier.
    // Node (1, 0, 0) gives x = 11 * 65536 = 720896, and node (0, 2, 0) gives y = 22 * 65536 =
    // 1441792.
    const std::vector<std::string> expected = {
        "part_SpawnEffect exhaust 720896 1310720 0",
        "part_SpawnEffect exhaust 655360 1441792 0",
        "part_SpawnEffect chimney 655360 1310720 0",
        "part_SpawnEffect breath 655360 1310720 0",
    };
    EXPECT_EQ(spawned, expected);
    EXPECT_NE(MItems[0].effect, nullptr);
    EXPECT_EQ(MItems[1].effect, nullptr);
    EXPECT_NE(DItems[1].effect, nullptr);
    // It was placed as a soldier, whose definition has "breath", but preparation turned it into
    // ID_CAMO5, which has no effect. Attaching must come after that swap.
    EXPECT_EQ(OItems[1].effect, nullptr) << "a body of another type without an effect";
    ASSERT_EQ(part_SpawnCount(), 4);
    EXPECT_EQ(part_SpawnAt(0)->request.owner, &MItems[0]);
}

TEST_F(Prepare, LightsForEveryThingInUse)
{
    HWND window = gfxtest_Begin();
    ASSERT_NE(window, nullptr);
    D3DRecProfile profile {};
    d3dtest_DefaultProfile(&profile);
    ASSERT_NE(gfxtest_OpenDevice(window, &profile, 64, 48), nullptr);
    light_ResetTable();
    PlaceMission();
    // Runs before the lamp model is put in, because preparation binds each object's model from its
    // definition and would replace it.
    game_PrepareMissionObjects(0);
    // One light point at each model's origin; people carry no lamps.
    LightPoint point {};
    point.radius = 1.0f;
    LightBlock block {};
    block.count = 1;
    block.lights = &point;
    ModelHeader lamp {};
    lamp.lights = &block;
    // The lamp also goes to MItems[1], beyond the pool's count, and DItems[0], a gap below it.
    // Having a model must not be enough to get a light.
    for (Dcb* o : { &MItems[0], &MItems[1], &DItems[0], &DItems[1], &OItems[0], &OItems[1] })
        o->model = &lamp;
    game_AttachObjectLights();
    ASSERT_EQ(LightCount, 2) << "the truck and the hut, the pools' free slots and people not";
    // The light point has no offset of its own, so the light sits exactly at the object's place.
    EXPECT_EQ(LightTable[0].position.x, MItems[0].place.x);
    EXPECT_EQ(LightTable[0].position.y, MItems[0].place.y);
    EXPECT_EQ(LightTable[1].position.x, DItems[1].place.x);
    EXPECT_EQ(LightTable[1].position.y, DItems[1].place.y);
    EXPECT_NE(MItems[0].light, 0);
    EXPECT_NE(DItems[1].light, 0);
    EXPECT_EQ(OItems[0].light, 0);
    light_ReleaseTable();
    light_ClearTable();
    // The lamp and its light block are locals of this test; the objects must let go of them before
    // they go out of scope and TearDown walks the world.
    for (Dcb* o : { &MItems[0], &MItems[1], &DItems[0], &DItems[1], &OItems[0], &OItems[1] })
        o->model = nullptr;
    gfxtest_End();
}

// ---- goal names -------------------------------------------------------------------------

class GoalNames : public Prepare
{
protected:
    void SetUp() override
    {
        // The base fixture has to come first, since it sets up the file system that the string
        // table is compiled into.
        Prepare::SetUp();
        GameTextTable = filestest_CompileStrings(filestest_Dir("goalnames"), "gametext",
            "[Overlays]\r\nZEDEDUV71=Blue Target\r\nZEDEDUV72=Red Target Number Seven\r\n"
            "ZEDEDUV20=Blue Flag\r\nZEDEDUV70=Ball\r\n");
        ASSERT_NE(GameTextTable, nullptr);
    }
    void TearDown() override
    {
        // The table belongs to this fixture and is freed here; the pointer is cleared so that
        // later tests do not read through it.
        mem_Free(GameTextTable);
        GameTextTable = nullptr;
        Prepare::TearDown();
    }
};

TEST_F(GoalNames, GoalsTakeAMarkerKindAndTheirTeamsName)
{
    // This attribute bit makes things of a type goals. The helicopter placed below lacks it and
    // must keep an empty name and marker kind 0.
    ItemDefs[item_FindById(ID_HUT)].attrib = 0x8000;
    ItemDefs[item_FindById(ID_TRUCK)].attrib = 0x8000;
    Def(4091, ITEM_OBJECT, 0);
    Def(6093, ITEM_MARKER, 0);
    Dcb* hut = Place(DItems, &DItemCount, 0, ID_HUT);
    hut->team = 1;
    Dcb* truck = Place(MItems, &MItemCount, 0, ID_TRUCK);
    truck->team = 2;
    Dcb* marked = Place(MItems, &MItemCount, 1, ID_TRUCK);
    marked->team = 3;
    // A kind set beforehand must survive the pass, while the hut and the truck start at 0 and are
    // given one.
    dcb_MarkerKind(marked) = 9;
    str_Copy(marked->name, sizeof marked->name, "Convoy");
    Dcb* flag = Place(MItems, &MItemCount, 2, 4091);
    // Slot 5 leaves five free marker slots before it for the pass to step over.
    Dcb* ball = Place(MarkerItems, &MarkerCount, 5, 6093);
    Dcb* plain = Place(MItems, &MItemCount, 4, ID_HELI);
    // The naming pass is run on its own here, so the binding that preparation would have done is
    // made by hand.
    for (Dcb* o : { hut, truck, marked, flag, ball, plain })
        o->def = &ItemDefs[o->type_index];

    game_NameGoalObjects();
    // Buildings and vehicles get different kinds, 6 and 4, while the name goes by team: 1 takes
    // the text ending in 71 and 2 the one ending in 72.
    EXPECT_EQ(dcb_MarkerKind(hut), 6);
    EXPECT_STREQ(hut->name, "Blue Target");
    EXPECT_EQ(dcb_MarkerKind(truck), 4);
    EXPECT_STREQ(truck->name, "Red Target Numb") << "15 characters kept";
    EXPECT_EQ(dcb_MarkerKind(marked), 9) << "a kind already set stays";
    EXPECT_STREQ(marked->name, "Convoy") << "team 3 has no goal name";
    EXPECT_STREQ(flag->name, "Blue Flag");
    EXPECT_EQ(dcb_MarkerKind(flag), 0);
    EXPECT_STREQ(ball->name, "Ball");
    EXPECT_STREQ(plain->name, "");
    EXPECT_EQ(dcb_MarkerKind(plain), 0);
}

// ---- building parts ------------------------------------------------------------------------

VolumePlane kCube[6] = {
    { { UNIT, 0, 0 }, -UNIT }, { { -UNIT, 0, 0 }, -UNIT }, { { 0, UNIT, 0 }, -UNIT },
    { { 0, -UNIT, 0 }, -UNIT }, { { 0, 0, UNIT }, -UNIT }, { { 0, 0, -UNIT }, -UNIT },
};

// Per building (by DITEMS slot) its groups, each a list of volumes.
struct Shapes
{
    // Indexed by building slot, then group. The nodes point into the groups and the shape points
    // into the nodes, so all three have to live as long as a shape is in use.
    std::vector<std::vector<CollisionVolume>> groups[4];
    std::vector<CollNode> nodes[4];
    CollShape shape[4];
};
Shapes g_shapes;

// Stands in for the collision shape lookup and builds a shape from the test's groups at each call,
// so a change to the groups between two passes takes effect.
const CollShape* ShapeOf(Dcb* o)
{
    // An object from another pool gives an index outside 0 to 3 and so has no shape.
    const int32_t i = (int32_t)(o - DItems);
    if (i < 0 || i >= 4) return nullptr;
    g_shapes.nodes[i].assign(g_shapes.groups[i].size(), CollNode {});
    for (size_t g = 0; g < g_shapes.groups[i].size(); g++) {
        CollNode& n = g_shapes.nodes[i][g];
        for (int a = 0; a < 3; a++) {
            // Only the diagonal and the last column are set: the node is not turned, just moved to
            // the building's place.
            n.matrix.m[a][a] = 1 << 22;
            n.box[2 * a] = -UNIT;
            n.box[2 * a + 1] = UNIT;
        }
        n.matrix.m[0][3] = o->place.x;
        n.matrix.m[1][3] = o->place.y;
        n.matrix.m[2][3] = o->place.z;
        n.volumeCount = (int32_t)g_shapes.groups[i][g].size();
        n.volumes = g_shapes.groups[i][g].data();
    }
    g_shapes.shape[i] = { (int32_t)g_shapes.nodes[i].size(), g_shapes.nodes[i].data() };
    return &g_shapes.shape[i];
}

// Makes a box reaching one unit from its centre along each axis, with six planes shared by all
// volumes. For a region volume the value is the code that ends up in the part table.
CollisionVolume Volume(int32_t type, int32_t value)
{
    CollisionVolume v {};
    v.type = type;
    coll_SetVolumeValue(&v, value);
    for (int a = 0; a < 3; a++) {
        v.box[2 * a] = -UNIT;
        v.box[2 * a + 1] = UNIT;
    }
    v.planeCount = 6;
    v.planes = kCube;
    return v;
}

class BuildingParts : public Prepare
{
protected:
    void SetUp() override
    {
        Prepare::SetUp();
        // Shapes are global, so groups left by an earlier test would otherwise show up here.
        g_shapes = Shapes {};
        coll_ShapeOf = ShapeOf;
    }
    Dcb* Building(int32_t slot)
    {
        Dcb* b = Place(DItems, &DItemCount, slot, ID_HUT);
        // Indexing is run without the preparation pass, so the def it reads is bound by hand.
        b->def = &ItemDefs[b->type_index];
        b->radius = 10 * UNIT;
        b->first_door = -1;
        return b;
    }
};

TEST_F(BuildingParts, PackingByHand)
{
    // ((3 << 8) | 2) << 12; (1199 << 8 = 0x4AF00) | (33 & 0x1F = 1), << 12.
    EXPECT_EQ(coll_RegionEntry(3, 2), 0x302000u);
    EXPECT_EQ(coll_RegionEntry(1199, 33), 0x4AF01000u);
    // An index past 0xFFF loses its high bits like an interior-region entry.
    EXPECT_EQ(coll_RegionEntry(0x1003, 0), 0x300000u); // (0x100300 & 0xFFFFF) << 12
}

TEST_F(BuildingParts, RegionVolumesOfBuildingsFillTheTableAndTheirLists)
{
    Building(3);
    // The empty group still counts in the numbering, so the third one is packed as group 2. Its
    // door volume lies between two region volumes and must be passed over without ending the
    // group.
    g_shapes.groups[3] = {
        { Volume(1, 0), Volume(VOL_REGION, 4) },
        {},
        { Volume(VOL_REGION, 6), Volume(VOL_DOOR, 0), Volume(VOL_REGION, 5) },
    };
    // Not a building: its volumes are not parts.
    Dcb* crate = Place(DItems, &DItemCount, 2, ID_EXTRA);
    crate->def = &ItemDefs[crate->type_index];
    g_shapes.groups[2] = { { Volume(VOL_REGION, 4) } };
    // A truck parked in the building's region of code 4 is indoors afterwards.
    Dcb* truck = Place(MItems, &MItemCount, 0, ID_TRUCK);
    truck->def = &ItemDefs[truck->type_index];
    BuildingPartTable[7] = 99;

    game_IndexBuildingParts();
    // Entry 0 stays unused, so the count is one more than the three parts and is also the next
    // free index.
    EXPECT_EQ(BuildingPartCount, 4);
    EXPECT_EQ(BuildingPartTable[0], 0u);
    EXPECT_EQ(BuildingPartTable[1], 4u);
    EXPECT_EQ(BuildingPartTable[2], 6u);
    EXPECT_EQ(BuildingPartTable[3], 5u);
    EXPECT_EQ(BuildingPartTable[7], 0u) << "emptied first";
    const BuildingPartList* parts = game_BuildingParts(3);
    ASSERT_NE(parts, nullptr);
    ASSERT_EQ(parts->count, 3);
    EXPECT_EQ(parts->parts[0], 0x300000u); // group 0
    // Both region volumes of group 2 yield the same entry, which the list keeps twice: one entry
    // per part, not per group.
    EXPECT_EQ(parts->parts[1], 0x302000u); // group 2
    EXPECT_EQ(parts->parts[2], 0x302000u);
    // An object that is no building has an empty list, while a slot past the end of the pool has
    // none at all and gives null.
    EXPECT_EQ(game_BuildingParts(2)->count, 0);
    EXPECT_EQ(game_BuildingParts(DCB_DITEMS), nullptr);
    // Place puts the truck and the building at the same spot, so the truck lies inside the
    // region's box.
    EXPECT_NE(truck->flags & DCB_INDOORS, 0u);
    EXPECT_NE(crate->flags & DCB_INDOORS, 0u) << "other static things get their cover too";
}

TEST_F(BuildingParts, AFullTableSkipsTheRestOfTheGroup)
{
    // 16380 parts fill entries 1..16380; the next building's first group
    // fills 16381..16383 and drops its last two; its second group gets none.
    Building(0);
    g_shapes.groups[0] = { std::vector<CollisionVolume>(16380, Volume(VOL_REGION, 4)) };
    Building(1);
    g_shapes.groups[1] = { std::vector<CollisionVolume>(5, Volume(VOL_REGION, 6)), { Volume(VOL_REGION, 4) } };

    game_IndexBuildingParts();
    EXPECT_EQ(BuildingPartCount, BUILDING_PART_TABLE);
    EXPECT_EQ(BuildingPartTable[16380], 4u);
    EXPECT_EQ(BuildingPartTable[16381], 6u);
    EXPECT_EQ(BuildingPartTable[16383], 6u);
    // The list's limit is separate from the table's: all 16380 parts are in the table, but only
    // the first 16 are listed.
    EXPECT_EQ(game_BuildingParts(0)->count, BUILDING_PART_LIST) << "a list keeps 16";
    const BuildingPartList* second = game_BuildingParts(1);
    // Parts that found no room in the table are not listed either: of five in the first group
    // three remain, and the second group adds none.
    ASSERT_EQ(second->count, 3);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(second->parts[i], coll_RegionEntry(1, 0));

    // The next pass starts over.
    g_shapes.groups[0].clear();
    // With building 0 emptied, 5 + 1 parts remain, making the count 7 with the unused entry 0. The
    // lists must start over too, or building 1 would keep its three old entries and show nine.
    game_IndexBuildingParts();
    EXPECT_EQ(BuildingPartCount, 7);
    EXPECT_EQ(game_BuildingParts(0)->count, 0);
    EXPECT_EQ(game_BuildingParts(1)->count, 6);
}

} // namespace
