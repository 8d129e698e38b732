#include "world/classtag.h"

#include "core/str.h"
#include "world/itemdef.h"

// First and second item-class tables, in search order.
static const char* const ClassTags[] = {
    "hlbn", "CHel", "tgrp", "rokt", "stng", "hlfr", "arty", "cveh", "cbot", "cpln", "ctrn", "aflr", "gflr",
    "null", "bld2", "cran", "loco", "org0", "org1", "plyr", "brrl", "schg", "ibom", "smok", "envs", "ewep",
    "slgt", "tree", "ele0", "sgul", "prnh", "gnrc", "gnrl", "gnl2", "bldg", "peng", "flag", "door", "towr",
    "target", "squib", "nade", "schl", "clym", "lndm",
};

// First and second move-class tables.
static const char* const MoveTags[] = {
    "hlbn", "CHel", "rokt", "stng", "hlfr", "arty", "cveh", "cbot", "cbbt", "cjbt", "cpln", "ctrn", "aflr",
    "gflr", "chld", "null", "envs", "ewep", "carg", "loco", "slgt", "ele0", "sgul", "prnh", "para", "peng",
    "door", "towr", "genx", "org0", "org1", "org2", "upfx", "nade", "rock", "schl", "clym", "squib",
};

template <size_t N> static int Find(const char* const (&tags)[N], const char* name)
{
    for (size_t i = 0; i < N; i++)
        if (name && str_ICmp(tags[i], name) == 0) return 1;
    return 0;
}

int item_IsClassTag(const char* name)
{
    return Find(ClassTags, name);
}

int item_IsMoveTag(const char* name)
{
    return Find(MoveTags, name);
}

void item_BindClassHandlers(const char* name, ItemDef* def)
{
    if (!def) return;
    def->event_handler = nullptr;
    def->init_handler = nullptr;
    def->target_handler = nullptr;
    def->netstate_handler = nullptr;
}

void item_BindMoveClass(const char* name, ItemDef* def)
{
    if (!def) return;
    def->move_fn = nullptr;
    def->move_param = 0;
}
