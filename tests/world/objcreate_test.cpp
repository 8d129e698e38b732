// Copies of objects: images into never-used people and moving slots, live
// objects into the pool of their kind, their AI records, and the slot given
// back when no AI record is left.
#include "world/objcreate.h"

#include <gtest/gtest.h>

#include <cstring>

#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/world.h"

namespace {

// Checks how an object is copied into a pool slot and what happens to its AI record on the way.
// dcb_CloneToOitems and dcb_CloneToMitems place a stack-built image in a slot that has never been
// used, while dcb_CloneIntoPool picks the pool from the item's kind and may reuse a removed slot.
// SetUp has to allocate the pools and point ItemDefs at the fixture's four rows before Image is
// called, since Image takes an address in that table.
class ObjCreate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(dcb_AllocPoolsAt(0), 0);
        world_Clear();
        memset(defs, 0, sizeof defs);
        ItemDefs = defs;
        ItemDefCount = 4;
        defs[1].kind = ITEM_PERSON;
        defs[1].attrib = ITEMA_AIDATA;
        defs[2].kind = ITEM_VEHICLE;
        defs[3].kind = ITEM_MARKER;
    }
    void TearDown() override
    {
        world_Clear();
        dcb_FreePools();
        // The table lies inside the fixture, so the global pointer must not outlive it.
        ItemDefs = nullptr;
        ItemDefCount = 0;
    }
    ItemDef defs[4];
    static Dcb Image(int32_t type)
    {
        Dcb d = {};
        d.type_index = type;
        d.def = &ItemDefs[type];
        d.hit_points = 33;
        d.mission_id = 9;
        return d;
    }
    // Takes every free AI record.
    static void UseAllAiRecords()
    {
        // A record counts as taken while its owner is set; DItems[0] is merely a handy non-null
        // address.
        for (int i = 0; i < DCB_AI_RECORDS; i++)
            AiDataPool[i].owner = &DItems[0];
    }
};

TEST_F(ObjCreate, AnImageGoesToTheFirstNeverUsedPeopleSlotWithItsOwnAiRecord)
{
    OItems[0].type_index = 1;
    OItems[1].removed_index = 2; // held a removed object: skipped
    OItemCount = 2;
    Dcb image = Image(1);
    ItemAiData ai = {};
    ai.alert_level = 2;
    // Only the address matters: the brain is compared as a pointer.
    int brain;
    ai.brain = &brain;
    image.ai_data = &ai;
    Dcb* copy = dcb_CloneToOitems(&image);
    ASSERT_EQ(copy, &OItems[2]);
    EXPECT_EQ(OItemCount, 3);
    EXPECT_EQ(copy->hit_points, 33);
    EXPECT_EQ(copy->removed_index, 0);
    EXPECT_EQ(copy->dirty, 1);
    ASSERT_NE(copy->ai_data, nullptr);
    EXPECT_NE(copy->ai_data, &ai);
    EXPECT_EQ(copy->ai_data->owner, copy);
    EXPECT_EQ(copy->ai_data->alert_level, 2);
    EXPECT_EQ(copy->ai_data->brain, nullptr); // people make a new brain
    EXPECT_EQ(ai.owner, nullptr); // the image's record is untouched
}

TEST_F(ObjCreate, MovingImagesKeepTheirBrainReference)
{
    // SetUp leaves the vehicle row without AI data, and then the copy would get no record to
    // check.
    ItemDefs[2].attrib = ITEMA_AIDATA;
    Dcb image = Image(2);
    ItemAiData ai = {};
    int brain;
    ai.brain = &brain;
    image.ai_data = &ai;
    Dcb* copy = dcb_CloneToMitems(&image);
    ASSERT_EQ(copy, &MItems[0]);
    ASSERT_NE(copy->ai_data, nullptr);
    EXPECT_EQ(copy->ai_data->brain, &brain);
    EXPECT_EQ(MItemCount, 1);
}

TEST_F(ObjCreate, ImagesOfNoTypeOrWithoutSlotsAreRefused)
{
    Dcb none = Image(2);
    // def stays valid, so the zero type_index alone causes the refusal.
    none.type_index = 0;
    EXPECT_EQ(dcb_CloneToMitems(&none), nullptr);
    EXPECT_EQ(dcb_CloneToMitems(nullptr), nullptr);
    // Every slot now looks as if it once held an object, which these image copies do not accept.
    for (int i = 0; i < DCB_MITEMS; i++)
        MItems[i].removed_index = i + 1;
    Dcb image = Image(2);
    EXPECT_EQ(dcb_CloneToMitems(&image), nullptr);
}

TEST_F(ObjCreate, ACloneThatFindsNoAiRecordFreesItsSlotAgain)
{
    UseAllAiRecords();
    OItems[0].type_index = 1;
    OItemCount = 1;
    Dcb image = Image(1);
    EXPECT_EQ(dcb_CloneToOitems(&image), nullptr);
    // The slot is found before the AI record is, so the failure must undo both the slot's type and
    // the raised count.
    EXPECT_EQ(OItems[1].type_index, 0);
    EXPECT_EQ(OItemCount, 1);
    Dcb live = Image(1);
    EXPECT_EQ(dcb_CloneIntoPool(&live), nullptr);
    EXPECT_EQ(OItems[1].type_index, 0);
    EXPECT_EQ(OItemCount, 1);
    // A removed slot given back keeps its removed index.
    OItems[1].removed_index = 2;
    EXPECT_EQ(dcb_CloneIntoPool(&live), nullptr);
    EXPECT_EQ(OItems[1].removed_index, 2);
}

TEST_F(ObjCreate, LiveObjectsGoToThePoolOfTheirKindReusingRemovedSlots)
{
    // Moving slots are marked 256 + slot + 1, so 257 is slot 0.
    MItems[0].removed_index = 257; // removed: reused here
    Dcb vehicle = Image(2);
    Dcb* v = dcb_CloneIntoPool(&vehicle);
    EXPECT_EQ(v, &MItems[0]);
    EXPECT_EQ(v->removed_index, 0);
    EXPECT_EQ(v->ai_data, nullptr);
    Dcb person = Image(1);
    Dcb* p = dcb_CloneIntoPool(&person);
    EXPECT_EQ(p, &OItems[0]);
    // The image had no AI record; the person row's ITEMA_AIDATA is what earns the copy a new one.
    ASSERT_NE(p->ai_data, nullptr);
    EXPECT_EQ(p->ai_data->owner, p);
    // A null pool means that the kind is refused.
    struct Case
    {
        int32_t kind;
        Dcb* pool;
    } cases[] = { { ITEM_OBJECT, MItems }, { ITEM_DECORATION, DItems }, { ITEM_BUILDING, DItems },
        { ITEM_MARKER, nullptr }, { ITEM_EFFECT, nullptr }, { 0, nullptr } };
    for (const Case& c : cases) {
        ItemDefs[3].kind = c.kind;
        Dcb o = Image(3);
        Dcb* copy = dcb_CloneIntoPool(&o);
        if (!c.pool) {
            EXPECT_EQ(copy, nullptr) << c.kind;
            continue;
        }
        ASSERT_NE(copy, nullptr) << c.kind;
        // Any slot of the right pool will do, as MItems[0] is already taken by the vehicle above.
        EXPECT_TRUE(copy >= c.pool && copy < c.pool + 1200) << c.kind;
        dcb_Remove(copy);
    }
}

} // namespace
