// The 3-D menu items: a lit, animated 3DI model drawn inside a menu picture's
// rectangle (a turning weapon, a helicopter with its rotor going). A menu
// IMAGE whose FILE is a model names the three callbacks: "init_3di" makes the
// item from the image's INIT_DATA texts, "render_3di" draws it every menu
// frame, "uninit_3di" lets it go. Small ramps drive the model's control
// registers: always, while the mouse is over the item, or after a click.
#pragma once
#include <cstdint>

#include "core/mathrender.h"

struct ModelHeader;

enum
{
    MENU3DI_RAMPS = 8, // a table
    MENU3DI_LIGHTS = 16, // an item, the model's own lights included
    MENU3DI_FILE_NAME = 260,
    MENU3DI_ITEM_NAME = 32,
};

// A register ramp: from start to end by step, one step every `rate` ms.
struct CtrlRamp
{
    int32_t reg;
    int32_t type; // 1 active; 0 never runs
    float start, end, step;
    float current;
    int32_t rate; // milliseconds between steps
    uint32_t last; // time of the last step, ms
    int32_t loop;
};
static_assert(sizeof(CtrlRamp) == 9 * 4, "a ramp is nine words");

// One a model file, shared by every menu image that names that file.
struct MenuItem3D
{
    char file[MENU3DI_FILE_NAME];
    char name[MENU3DI_ITEM_NAME];
    int32_t references;
    ModelHeader* model;
    int32_t lights[MENU3DI_LIGHTS];
    int32_t lightCount;
    int32_t clicked;
    CtrlRamp always[MENU3DI_RAMPS];
    int32_t alwaysCount;
    CtrlRamp mouseIn[MENU3DI_RAMPS];
    int32_t mouseInCount;
    CtrlRamp click[MENU3DI_RAMPS];
    int32_t clickCount;
    int32_t cameraSet;
    float eye[3], target[3];
    float fov; // degrees
    MenuItem3D* next;
};

// The items, newest first.
extern MenuItem3D* Menu3diItems;

// "init_3di": find-or-create the item by its model file (a second image of
// the same file shares it and counts a reference), then apply every
// argument. A model that does not load makes nothing (NULL).
MenuItem3D* model_Menu3diInit(const char* itemName, const char* modelFile, int32_t argc, const char* const* argv);
// "render_3di": draws the named item into rect (left, top, right, bottom,
// screen pixels), or over the whole screen with fullScreen (a sprite or
// cursor frame); mouseOver runs the mouse-over ramps. The third argument is
// not read.
void model_Menu3diRender(int32_t fullScreen, int32_t mouseOver, int32_t unused, const char* itemName, const int32_t rect[4]);
// "uninit_3di": one reference less; the last frees the item, and the last
// item shuts the model module down unless Menu3diModelsShared says a running
// mission holds it. Its lights stay in the light table.
void model_Menu3diUninit(const char* itemName);
MenuItem3D* model_Menu3diFind(const char* itemName);
// The model cache is about to be emptied under the items (a mission's
// teardown): each item lets go of its model and loads it again when next
// drawn.
void model_Menu3diForgetModels();
// A mission is about to start under the items: they let go of their models
// as above, and the model cache the menus held alone is emptied, its
// buffers released (the start would forget them, not release them).
void model_Menu3diReleaseModels();
// Start-up points this at "a mission runs behind the menus": the model cache
// is then the mission's too. Unset: the menus own it alone.
extern int32_t (*Menu3diModelsShared)();

// One argument ("CTRLREG=SLOT=...;TYPE=1;...", "CAMERA=...", "LIGHT=...").
void model_Menu3diApplyArg(MenuItem3D* item, const char* arg);
// One ramp step of the item's tables at `now` ms: click ramps while the
// item is clicked, then the mouse-over or the always-running table.
void model_Menu3diStepRamps(MenuItem3D* item, int32_t fullScreen, int32_t mouseOver, uint32_t now);
// The view's camera matrix (row vectors, inverse of the view) and field of
// view: the item's camera, or one framing the model from its collision box.
void model_Menu3diCamera(const MenuItem3D* item, Matrix4* camera, float* fov);

// The left button restarts every item's click ramps. The front end hooks the
// callback while its menus are up.
void model_Menu3diHookMouse();
void model_Menu3diUnhookMouse();
