// Dynamic lights at the light points of an object's model. Least form until
// the model lights are built: each request is logged (core/svclog.h).
#pragma once

struct Dcb;

void light_AddModelLights(Dcb* object);
