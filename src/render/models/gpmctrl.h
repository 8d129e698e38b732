// Model controllers and node matrices: every moving part, animated colour,
// alpha and light point of a model carries a small controller evaluated at
// draw time from the stored frame time or from a control register, and a
// render model's RenderNode table turns the caller's base matrices into one
// matrix per segment (pivots, parents, spins, scales, billboards).
#pragma once
#include <cstdint>

#include "core/mathrender.h"
#include "platform/d3d8/d3d8types.h"

struct NodeController;
struct ColourController;
struct RenderModel;

enum
{
    MODEL_NODE_MATRICES = 64, // one per segment; the loader refuses more segments
};

// Node flags that only the matrix build reads; the loader's GPM_NODE_* name
// the ones it binds controllers for.
constexpr uint32_t MODEL_NODE_SPIN = 0x2; // float spin rates at 12, 16, 20 (turns per second)
constexpr uint32_t MODEL_NODE_ZXY = 0x8; // controller rotations Z, X, Y instead of Y, X, Z
constexpr uint32_t MODEL_NODE_FACE_CAMERA = 0x100;
constexpr uint32_t MODEL_NODE_FACE_CAMERA_UPRIGHT = 0x200;

// The millisecond clock the model drawing stores before each model; every
// evaluation here reads it.
void model_SetFrameTime(uint32_t ms);
uint32_t model_FrameTime();
// Phase time of the stored frame time in 1/256 s: (T * 256, wrapped to 32
// bits) / 1000, so it jumps back after about 4.66 hours of clock.
uint32_t model_PhaseTime();

// Node rotations and scales, in 16.16 of the controller's low/high units
// (kind below 16: 0). Uses the stored frame time.
float model_EvalNodeValue(const NodeController* c);
// Alphas and intensities: 0..1 for 0..255 (kind below 16: 1.0). t in 1/256 s.
float model_EvalScalar(const NodeController* c, uint32_t t);
// r, g, b of out as 0..1 (alpha untouched); returns out. A kind below 16
// gives no colour and leaves out as it was: callers test the kind first.
D3DCOLORVALUE* model_EvalColour(D3DCOLORVALUE* out, const ColourController* c, uint32_t t);
D3DCOLORVALUE* model_EvalColourNow(D3DCOLORVALUE* out, const ColourController* c);
// 0x00RRGGBB, each channel the integer part of value * 255 held to 0..255.
uint32_t model_PackColour(float r, float g, float b);

// The camera's world placement (the inverse of the view matrix) that
// camera-facing nodes copy; identity until the view set-up hands one in.
void model_SetCameraMatrix(const Matrix4* camera);

// One matrix per segment of m from the base matrices (one per segment) and
// an optional object matrix applied last. Returns base itself for a model
// without nodes and no object matrix, else the scratch array, which holds
// the result until the next build. Element [3][3] of each matrix is the
// segment's visibility weight: 0 is not drawn.
const Matrix4* model_BuildNodeMatrices(const RenderModel* m, const Matrix4* base, const Matrix4* object);
// The scratch array of the last build; vehicle drawing patches entries.
Matrix4* model_NodeMatrixArray();
