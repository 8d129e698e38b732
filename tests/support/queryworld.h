// A small world for tests of the segment, sight and target queries: a flat
// terrain (one quadrant of the sector map filled with ground at a given
// height, with its pyramid, so the terrain line of sight has something to
// judge; cell (r, c) of quadrant 0 lies at x = c, y = -r units) and box
// objects with collision volumes and triangles.
#pragma once
#include <cstdint>

#include <gtest/gtest.h>

#include "core/math.h"
#include "render/models/gpmbuild.h"
#include "render/models/gpmfile.h"
#include "world/itemdef.h"

struct Dcb;
struct ItemDef;

// Ground at heightUnits (0..255) over the map; 0 on success, -1 when the
// pyramid cannot be built.
int terraintest_Flat(int32_t heightUnits);
// Raises the cells (r0..r1, c0..c1) to heightUnits and rebuilds the pyramid.
int terraintest_Wall(int32_t r0, int32_t r1, int32_t c0, int32_t c1, int32_t heightUnits);
// Frees the pyramid and leaves no terrain.
void terraintest_Clear();

// A box model: half sizes in units around the model origin; radius the
// half diagonal.
struct BoxModel
{
    GpmBoxCollision coll;
    ModelHeader header;
};
void boxtest_Model(BoxModel* model, float hx, float hy, float hz);
// Fills pool[index] as an object of the definition and model at (x, y, z)
// units, radius the model's, and raises the pool's used count to hold it.
Dcb* boxtest_Place(Dcb* pool, int32_t index, int32_t* used, ItemDef* def, BoxModel* model, double x, double y, double z);

// The fixture of the query tests: the pools, flat ground at 0, a crate, a
// building, a person, a vehicle and a missile definition, a 1-unit box
// (half sizes 1) and a thin one (0.1 across x). Places are given in units
// from a corner of the ground (At), where every test stands.
class QueryWorldTest : public ::testing::Test
{
protected:
    static constexpr int32_t U = 65536;
    static constexpr double X0 = 100, Y0 = -50, Z0 = 2;
    ItemDef crate {}, building {}, person {}, vehicle {}, missile {};
    BoxModel box {}, thin {};
    void SetUp() override;
    void TearDown() override;
    static FixedVec At(double x, double y = 0, double z = 0)
    {
        return { (int32_t)((X0 + x) * U), (int32_t)((Y0 + y) * U), (int32_t)((Z0 + z) * U) };
    }
    // A static or moving object (the box unless a model is given) and a
    // person of a side, at At(x, y, z).
    Dcb* D(int32_t i, ItemDef* def, double x, double y = 0, double z = 0, BoxModel* m = nullptr);
    Dcb* M(int32_t i, ItemDef* def, double x, double y = 0, double z = 0, BoxModel* m = nullptr);
    Dcb* P(int32_t i, int8_t side, double x, double y = 0);
};
