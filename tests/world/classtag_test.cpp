// Class tags: search order, case rules, the null class, render rows and what
// rebinding an object does.
#include "world/classtag.h"

#include <gtest/gtest.h>

#include <cstring>

#include "soldiers/anim.h"
#include "world/dcb.h"
#include "world/door.h"
#include "world/move.h"
#include "world/structs.h"

namespace {

TEST(ClassTag, RowsAreFoundInSearchOrderIgnoringCase)
{
    const struct
    {
        const char* name;
        const char* row; // null: no row
    } cases[] = {
        { "DOOR", "door" },
        { "door", "door" },
        { "Null", "null" },
        { "chel", "CHel" },
        { "target", "target" },
        { "nothere", nullptr },
        { "", nullptr },
    };
    for (const auto& c : cases) {
        const ItemClassEntry* row = item_FindClassRow(c.name);
        if (!c.row) {
            EXPECT_EQ(row, nullptr) << c.name;
            continue;
        }
        // Stops the test here on a missing row, because the next check dereferences it.
        ASSERT_NE(row, nullptr) << c.name;
        EXPECT_STREQ(row->tag, c.row);
    }
    // hlbn sits in both first tables and carries its own move parameter there.
    const MoveClassEntry* hlbn = item_FindMoveRow("HLBN");
    ASSERT_NE(hlbn, nullptr);
    EXPECT_EQ(hlbn->move_param, MOVE_PARAM_HLBN);
    // The move parameter alone leads back to the row's function, so a stored word is enough to
    // recover it; 0 stands for no function and gives null.
    EXPECT_EQ(item_MoveFnOfWord(hlbn->move_param), hlbn->move_fn);
    EXPECT_EQ(item_MoveFnOfWord(0), nullptr);
}

TEST(ClassTag, BindingFillsTheDefinition)
{
    ItemDef def;
    memset(&def, 0, sizeof def);
    item_BindClassHandlers("DOOR", &def);
    EXPECT_EQ(def.event_handler, objclass_DoorEvent);
    // The same definition is reused without clearing, so an unknown tag has to overwrite the door
    // handler left by the previous bind, not just skip the work.
    item_BindClassHandlers("wobble", &def);
    EXPECT_EQ(def.event_handler, obj_NullEvent);
    EXPECT_EQ(def.init_handler, nullptr);
    EXPECT_EQ(def.target_handler, nullptr);
    EXPECT_EQ(def.netstate_handler, nullptr);

    item_BindMoveClass("LOCO", &def);
    EXPECT_EQ(def.move_fn, move_Locomotive);
    item_BindMoveClass("Null", &def);
    EXPECT_EQ(def.move_fn, move_Empty);
    EXPECT_EQ(def.move_param, 0);
    item_BindMoveClass("nosuch", &def);
    EXPECT_EQ(def.move_fn, move_Empty);
}

TEST(ClassTag, RenderRowsCompareThePackedWord)
{
    EXPECT_TRUE(anim_IsRenderTag(anim_PackTag("chel")));
    // Packing keeps the letter case, so unlike the class name lookup, "chel" and "CHEL" are
    // different words here.
    EXPECT_FALSE(anim_IsRenderTag(anim_PackTag("CHEL")));
    EXPECT_TRUE(anim_IsRenderTag(anim_PackTag("lndm")));
}

int s_inits;
void CountInit(Dcb*)
{
    s_inits++;
}

TEST(ClassTag, RebindingKeepsTheMoveWordAndInitialisesOnce)
{
    ASSERT_EQ(dcb_AllocPoolsAt(0), 0);
    ItemDef defs[2];
    memset(defs, 0, sizeof defs);
    defs[1].hp = 40;
    defs[1].mana = 7;
    defs[1].init_handler = CountInit;
    defs[1].event_handler = obj_NullEvent;
    defs[1].move_fn = move_Parachute;
    defs[1].move_param = 5;
    // The globals point at a local array until the end of the test. The checks after this are
    // EXPECT, which carry on after a failure, so the restore is still reached.
    ItemDef* savedDefs = ItemDefs;
    int32_t savedCount = ItemDefCount;
    ItemDefs = defs;
    ItemDefCount = 2;
    Dcb* o = &MItems[0];
    o->type_index = 1;
    // Differs from the definition's move_param of 5, so a bind that copied the parameter over the
    // object's word would show up as 5.
    o->move_word = 77;
    s_inits = 0;
    dcb_BindItemDef(o);
    EXPECT_EQ(s_inits, 1);
    EXPECT_EQ(o->move_word, 77);
    EXPECT_EQ(o->move_fn, move_Parachute);
    EXPECT_EQ(o->event_handler, obj_NullEvent);
    EXPECT_EQ(o->def, &defs[1]);
    EXPECT_EQ(o->hit_points, 40);
    EXPECT_EQ(o->mana, 7);
    EXPECT_EQ(o->dirty, 1);
    // Index 2 equals ItemDefCount, the first invalid value. The counter staying at 1 shows that
    // the init handler was not called again.
    o->type_index = 2; // past the last definition: nothing happens
    dcb_BindItemDef(o);
    EXPECT_EQ(s_inits, 1);
    // Must run before defs goes out of scope, or later tests would read a dead array.
    ItemDefs = savedDefs;
    ItemDefCount = savedCount;
    dcb_FreePools();
}

} // namespace
