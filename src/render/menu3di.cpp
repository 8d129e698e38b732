/*
 * Keeps a linked list of menu models, reads their lights, ramps and cameras from argument texts,
 * and draws one model at a time into a rectangle. Init loads the model and applies the texts,
 * Render finds the item by name, reloads a model that was let go, steps the ramps and draws, and
 * Uninit drops a reference. Ramps act on the model only through the global CtrlRegValues. The
 * prepared flag ties the list to the model module: a new item or forgotten models clear it, and
 * the next Render rebuilds textures and buffers first.
 */
#include "render/menu3di.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/input.h"
#include "core/mem.h"
#include "core/str.h"
#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/tex.h"
#include "platform/platform.h"
#include "render/drawqueue.h"
#include "render/lightsel.h"
#include "render/models/ctrlreg.h"
#include "render/models/gpm.h"
#include "render/models/gpmdraw.h"
#include "render/view.h"
#include "terrain/light.h"
#include "world/tick.h"

MenuItem3D* Menu3diItems;
int32_t (*Menu3diModelsShared)();

// Cleared whenever the list changes from empty: the next draw prepares the
// model module for the menus (environment cubes, buffers, scene lights).
static int32_t s_prepared;
static uint32_t s_mouseSlot;
static int32_t s_mouseHooked;

// ---- arguments -------------------------------------------------------------------------

// The value of "NAME=" within a ';'-separated list, copied; false when absent.
static bool SubValue(const char* list, const char* name, char* out, int32_t cap)
{
    // The first match wins and its value is cut to cap - 1 characters. In "SLOT=HELO_ROTOR;TYPE=1"
    // a search for TYPE passes over the first part and copies "1". An absent name leaves out
    // untouched, so callers must cover that case themselves.
    const size_t n = strlen(name);
    const char* p = list;
    while (p && *p) {
        const char* end = strchr(p, ';');
        const size_t len = end ? (size_t)(end - p) : strlen(p);
        while (*p == ' ' && len > 0) p++;
        if (len > n && str_NICmp(p, name, (int32_t)n) == 0 && p[n] == '=') {
            const char* value = p + n + 1;
            const size_t vlen = (size_t)((end ? end : p + strlen(p)) - value);
            const size_t take = vlen < (size_t)cap - 1 ? vlen : (size_t)cap - 1;
            memcpy(out, value, take);
            out[take] = 0;
            return true;
        }
        p = end ? end + 1 : nullptr;
    }
    return false;
}

static float SubFloat(const char* list, const char* name, float fallback)
{
    char v[64];
    return SubValue(list, name, v, (int32_t)sizeof v) ? (float)strtod(v, nullptr) : fallback;
}

static int32_t SubInt(const char* list, const char* name, int32_t fallback)
{
    char v[64];
    return SubValue(list, name, v, (int32_t)sizeof v) ? (int32_t)strtol(v, nullptr, 0) : fallback;
}

static void AddRamp(CtrlRamp* table, int32_t* count, const char* list)
{
    if (*count >= MENU3DI_RAMPS) return; // a ninth ramp of one table is ignored
    CtrlRamp r {};
    char slot[CTRLREG_NAME_SLOT] = "";
    SubValue(list, "SLOT", slot, (int32_t)sizeof slot);
    r.reg = model_FindCtrlReg(slot);
    char type[16];
    // The key's presence sets the type, whatever its text says. A ramp without TYPE still takes up
    // a place in the table but never writes its register.
    r.type = SubValue(list, "TYPE", type, (int32_t)sizeof type) ? 1 : 0;
    r.start = SubFloat(list, "START", 0.0f);
    r.end = SubFloat(list, "END", 0.0f);
    r.step = SubFloat(list, "DELTA", 0.0f);
    // The first run begins at INITIAL; START counts only when the ramp loops or a click restarts
    // it.
    r.current = SubFloat(list, "INITIAL", 0.0f);
    r.rate = SubInt(list, "RATE", 0);
    r.loop = SubInt(list, "LOOP", 0);
    table[(*count)++] = r;
}

static void AddLight(MenuItem3D* item, const FixedVec* at, int32_t radius, uint32_t colour)
{
    if (item->lightCount >= MENU3DI_LIGHTS) return;
    // A zero handle means no light was made, and lightCount then stays put; model_Menu3diInit
    // compares the count to learn whether its light went in.
    const int32_t h = light_Add(at, radius, colour, 1, 0);
    if (h) item->lights[item->lightCount++] = h;
}

void model_Menu3diApplyArg(MenuItem3D* item, const char* arg)
{
    if (!item || !arg) return;
    // Only the first '=' ends the key: "LIGHT=RED=255;X=10" has the key LIGHT and the list
    // "RED=255;X=10".
    const char* eq = strchr(arg, '=');
    if (!eq) return;
    const int32_t keyLen = (int32_t)(eq - arg);
    const char* list = eq + 1;
    auto is = [&](const char* key) { return (int32_t)strlen(key) == keyLen && str_NICmp(arg, key, keyLen) == 0; };
    if (is("LIGHT")) {
        // Each channel keeps its low 8 bits: RED=255;GREEN=128;BLUE=0 gives 0xFFFF8000, and
        // RED=256 wraps to 0.
        const uint32_t colour = 0xFF000000u | ((uint32_t)(SubInt(list, "RED", 0) & 0xFF) << 16)
            | ((uint32_t)(SubInt(list, "GREEN", 0) & 0xFF) << 8) | (uint32_t)(SubInt(list, "BLUE", 0) & 0xFF);
        const FixedVec at = { SubInt(list, "X", 0) * 65536, SubInt(list, "Y", 0) * 65536, SubInt(list, "Z", 0) * 65536 };
        AddLight(item, &at, (int32_t)(SubFloat(list, "ATTENUATION", 1024.0f) * 65536.0f), colour);
    } else if (is("CTRLREG")) {
        AddRamp(item->always, &item->alwaysCount, list);
    } else if (is("MOUSE_IN_CTRLREG")) {
        AddRamp(item->mouseIn, &item->mouseInCount, list);
    } else if (is("LBUTTON_CTRLREG")) {
        AddRamp(item->click, &item->clickCount, list);
    } else if (is("CAMERA")) {
        // A CAMERA text replaces the whole camera: coordinates it leaves out become 0, not what an
        // earlier text set.
        item->eye[0] = SubFloat(list, "X", 0.0f);
        item->eye[1] = SubFloat(list, "Y", 0.0f);
        item->eye[2] = SubFloat(list, "Z", 0.0f);
        item->target[0] = SubFloat(list, "TX", 0.0f);
        item->target[1] = SubFloat(list, "TY", 0.0f);
        item->target[2] = SubFloat(list, "TZ", 0.0f);
        item->fov = SubFloat(list, "FOV", 90.0f);
        item->cameraSet = 1;
    }
}

// ---- the list --------------------------------------------------------------------------

MenuItem3D* model_Menu3diFind(const char* itemName)
{
    for (MenuItem3D* it = Menu3diItems; it && itemName; it = it->next)
        if (str_ICmp(it->name, itemName) == 0) return it;
    return nullptr;
}

MenuItem3D* model_Menu3diInit(const char* itemName, const char* modelFile, int32_t argc, const char* const* argv)
{
    if (!itemName || !modelFile || !modelFile[0]) return nullptr;
    MenuItem3D* item = nullptr;
    for (MenuItem3D* it = Menu3diItems; it; it = it->next)
        if (str_ICmp(it->file, modelFile) == 0) item = it;
    if (item) {
        item->references++;
    } else {
        item = (MenuItem3D*)mem_AllocTagged((int32_t)sizeof(MenuItem3D), 4, 0, "Menu 3DI");
        if (!item) return nullptr;
        memset(item, 0, sizeof *item);
        str_Copy(item->file, sizeof item->file, modelFile);
        str_Copy(item->name, sizeof item->name, itemName);
        item->fov = 90.0f;
        item->model = gpm_LoadModel(modelFile, nullptr);
        if (!item->model) {
            mem_Free(item);
            return nullptr;
        }
        const LightBlock* lb = item->model->lights;
        for (int32_t i = 0; lb && i < lb->count && i < MENU3DI_LIGHTS; i++) {
            const FixedVec origin = { 0, 0, 0 };
            // AddLight may add nothing, so the controller is attached only when the count grew;
            // otherwise lights[before] would hold no handle.
            const int32_t before = item->lightCount;
            AddLight(item, &origin, (int32_t)(lb->lights[i].radius * 65536.0f), 0xFFFFFFFFu);
            if (item->lightCount > before && lb->lights[i].colour.kind != 0)
                light_SetColourController(item->lights[before], &lb->lights[i].colour);
        }
        item->references = 1;
        item->next = Menu3diItems;
        Menu3diItems = item;
        // Even when other items are already prepared, the new model needs its textures and
        // buffers, so the next draw prepares again.
        s_prepared = 0;
    }
    // These run for a shared item as well: ramps and lights add up across images until the tables
    // are full, and the last CAMERA wins.
    for (int32_t i = 0; i < argc; i++)
        model_Menu3diApplyArg(item, argv[i]);
    return item;
}

void model_Menu3diUninit(const char* itemName)
{
    MenuItem3D* item = model_Menu3diFind(itemName);
    if (!item || --item->references > 0) return;
    MenuItem3D** link = &Menu3diItems;
    while (*link && *link != item)
        link = &(*link)->next;
    if (*link) *link = item->next;
    mem_Free(item);
    if (Menu3diItems) return;
    s_prepared = 0;
    // A running mission (the menus' background) owns the model cache with
    // it: its teardown empties the cache, and its models must stay drawn.
    if (!Menu3diModelsShared || !Menu3diModelsShared()) gpm_Exit();
}

// ---- ramps ------------------------------------------------------------------------------

// Past its end: beyond it in the step's direction.
static bool Passed(const CtrlRamp& r)
{
    // A value equal to end has not passed, so end itself is still written: 0 to 10 by 5 writes 0,
    // 5 and 10, and stops at 15. A zero step is judged like a downward one.
    return r.step > 0 ? r.current > r.end : r.current < r.end;
}

void model_Menu3diStepRamps(MenuItem3D* item, int32_t fullScreen, int32_t mouseOver, uint32_t now)
{
    if (!item) return;
    // A click run lasts until every active click ramp has passed its end; the loop flag is not
    // read here. A ramp still waiting for its rate counts as running, or the run would be cut off
    // between steps.
    if (item->clicked) {
        bool running = false;
        for (int32_t i = 0; i < item->clickCount; i++) {
            CtrlRamp& r = item->click[i];
            if (r.type != 1) continue;
            if (Passed(r)) continue;
            running = true;
            if (now >= r.last + (uint32_t)r.rate) {
                r.last = now;
                // The cast comes before the multiplication, so the register gets whole numbers
                // only: a current of 2.75 writes 2 * 65536 = 131072. The mask keeps the index
                // within the 256 values.
                CtrlRegValues[r.reg & (CTRLREG_COUNT - 1)] = (int32_t)r.current * 65536;
                r.current += r.step;
            }
        }
        if (!running) item->clicked = 0;
    }
    // A full-screen draw uses the always table even under the mouse. This table is written after
    // the click ramps, so it wins on a register that both drive in one call.
    const bool over = mouseOver && !fullScreen;
    CtrlRamp* table = over ? item->mouseIn : item->always;
    const int32_t count = over ? item->mouseInCount : item->alwaysCount;
    for (int32_t i = 0; i < count; i++) {
        CtrlRamp& r = table[i];
        if (now < r.last + (uint32_t)r.rate) continue;
        // The wait restarts from now, not from the due time: with a rate of 10 and calls 50 ms
        // apart, each call makes one step, not five.
        r.last = now;
        if (r.type != 1) continue;
        if (Passed(r)) {
            if (!r.loop) continue; // the register keeps its last value
            r.current = r.start;
        }
        CtrlRegValues[r.reg & (CTRLREG_COUNT - 1)] = (int32_t)r.current * 65536;
        r.current += r.step;
    }
}

static void MouseCallbackFn(int32_t code, uint32_t)
{
    if (code != MOUSEEV_LDOWN) return;
    for (MenuItem3D* it = Menu3diItems; it; it = it->next) {
        // Every item is marked, wherever the mouse is; one without active click ramps loses the
        // mark at its next ramp step.
        it->clicked = 1;
        for (int32_t i = 0; i < it->clickCount; i++)
            it->click[i].current = it->click[i].start;
    }
}

void model_Menu3diHookMouse()
{
    if (s_mouseHooked) return;
    if (input_AddMouseCallback(MouseCallbackFn, &s_mouseSlot) >= 0) s_mouseHooked = 1;
}

void model_Menu3diUnhookMouse()
{
    if (!s_mouseHooked) return;
    input_AddMouseCallback(nullptr, &s_mouseSlot);
    s_mouseHooked = 0;
}

// ---- drawing ----------------------------------------------------------------------------

void model_Menu3diCamera(const MenuItem3D* item, Matrix4* c, float* fov)
{
    math_Matrix4Identity(c);
    if (!item->cameraSet) {
        // Looking down render -z at the model from its radius away, centred
        // on its collision box (16.16 words).
        const CollisionModel* col = item->model ? item->model->collision : nullptr;
        const float x = col ? ((float)col->box[2] + (float)col->box[3]) * 0.5f / 65536.0f : 0.0f;
        const float y = col ? -((float)col->box[4] + (float)col->box[5]) * 0.5f / 65536.0f : 0.0f;
        // 0.78539816 is 45 degrees in radians, half the 90-degree field of view set below; its
        // tangent is 1, so the distance equals the radius.
        const float z = item->model ? (float)item->model->radius / 65536.0f / std::tan(0.78539816f) : 1.0f;
        const float rows[4][3] = { { -1, 0, 0 }, { 0, 1, 0 }, { 0, 0, -1 }, { x, y, z } };
        for (int r = 0; r < 4; r++)
            for (int k = 0; k < 3; k++)
                c->m[r][k] = rows[r][k];
        *fov = 90.0f;
        return;
    }
    float f[3] = { item->target[0] - item->eye[0], item->target[1] - item->eye[1], item->target[2] - item->eye[2] };
    const float len = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    // An eye that sits on its target has no direction; the test avoids a division by zero and
    // leaves f at zero.
    if (len > 0.0f)
        for (float& v : f)
            v /= len;
    // r is the cross product of the y axis with f, and u that of f with r. From eye (0, 0, -5) to
    // the origin, f is (0, 0, 1), r (1, 0, 0) and u (0, 1, 0).
    const float r[3] = { f[2], 0.0f, -f[0] };
    const float u[3] = { r[2] * f[1], r[0] * f[2] - r[2] * f[0], -r[0] * f[1] };
    const float* rows[3] = { r, u, f };
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 3; k++)
            c->m[i][k] = rows[i][k];
    for (int k = 0; k < 3; k++)
        c->m[3][k] = item->eye[k];
    *fov = item->fov;
}

static void WholeScreen()
{
    const D3DPRESENT_PARAMETERS& p = Ghw.m_PresentParams;
    render_SetViewport(0, 0, (int32_t)p.BackBufferWidth, (int32_t)p.BackBufferHeight);
}

static void Prepare()
{
    tex_CreateEnvCubes();
    tex_CreateSystemTextures();
    gpm_FinishLoading();
    // A running mission built its buffers already: built again over them,
    // they would be lost.
    gpm_ReleaseBuffers();
    gpm_CreateBuffers();
    SceneLightSet l {};
    l.sky[0] = l.sky[1] = l.sky[2] = 128.0f / 255.0f;
    l.hemisphere = 1.0f;
    render_SetSceneLights(&l);
    s_prepared = 1;
}

void model_Menu3diForgetModels()
{
    // Only the pointers are dropped, nothing is freed. The items keep their file names, from which
    // the next draw loads the models again.
    for (MenuItem3D* it = Menu3diItems; it; it = it->next)
        it->model = nullptr;
    s_prepared = 0;
}

void model_Menu3diReleaseModels()
{
    const bool alone = !Menu3diModelsShared || !Menu3diModelsShared();
    // The items must let go before gpm_Exit frees the models, or they would keep pointers to freed
    // memory.
    model_Menu3diForgetModels();
    // The menus' own cache: a mission's start forgets the buffers it finds
    // (they are the last mission's, released by its teardown), so the
    // items' buffers and textures go here.
    if (alone) gpm_Exit();
}

void model_Menu3diRender(int32_t fullScreen, int32_t mouseOver, int32_t, const char* itemName, const int32_t rect[4])
{
    MenuItem3D* item = model_Menu3diFind(itemName);
    // The early returns stand before any change of viewport or depth planes. A null rect stops a
    // full-screen draw too.
    if (!item || !rect) return;
    if (!item->model) item->model = gpm_LoadModel(item->file, nullptr);
    if (!item->model) return;
    if (!s_prepared) Prepare();
    const RenderModel* m = item->model->lods[0];
    if (!m) return;
    const int32_t r[4] = { rect[0], rect[1], rect[2], rect[3] };
    if (fullScreen)
        WholeScreen();
    else
        render_SetViewport(r[0], r[1], r[2] - r[0], r[3] - r[1]);
    ghw_SetClearDepth(0.999f);
    ghw_SetClearColor(0xFF0000u);
    ghw_Clear(fullScreen ? nullptr : r, 2);
    Matrix4 id;
    math_Matrix4Identity(&id);
    render_SetWorldMatrix(&id);
    Matrix4 camera;
    float fov = 90.0f;
    model_Menu3diCamera(item, &camera, &fov);
    // The menus leave whatever planes the last view had (a hair's near
    // plane puts the whole model behind the 0.999 depth cleared above).
    const float oldNear = render_SetNearPlane(0.5f);
    const float oldFar = render_SetFarPlane(1024.0f);
    // A copy: the inverse is the math module's static result, which the
    // camera set-up overwrites with its own inverse while reading it.
    const Matrix4 view = *math_Matrix4Inverse(&camera);
    render_SetCamera(&view, fov);
    Matrix4 base[GPM_MAX_SEGMENTS];
    for (Matrix4& b : base)
        b = id;
    light_UploadAll();
    light_DisableAll();
    for (int32_t i = 0; i < item->lightCount; i++)
        light_Enable(item->lights[i]);
    // The frame follows the world tick: tick 50 with a period of 4 and 8 frames gives 50 / 4 = 12,
    // and 12 % 8 = frame 4.
    if (m->autoFramePeriod != 0 && m->autoFrameCount > 0)
        TexFrameSelectors[1] = (int32_t)((WorldTick.tickCount / (uint32_t)(uint16_t)m->autoFramePeriod)
            % (uint32_t)m->autoFrameCount);
    model_Menu3diStepRamps(item, fullScreen, mouseOver, GetTickCount());
    tex_ResetFogMode();
    if (m->kind != GPM_KIND_SEGMENTED)
        model_DrawAlpha(m, base);
    else
        model_Draw(m, base);
    // The queue is drawn before the lights, planes and viewport are put back, while this item's
    // camera still holds.
    tex_DrawSortedQueue();
    tex_ResetDrawCounters();
    light_DisableAll();
    render_SetNearPlane(oldNear);
    render_SetFarPlane(oldFar);
    if (!fullScreen) WholeScreen();
}
