#include "soldiers/trackcam.h"

#include "core/svclog.h"
#include "world/dcb.h"

FollowCam_t FollowCamState;

void trackcam_SetTarget(Dcb* object, int32_t mode)
{
    FollowCam_t& c = FollowCamState;
    if (object != c.target && object) c.place = object->place; // smoothing restarts at the object
    c.target = object;
    c.mode = mode;
    svclog_Add("trackcam_SetTarget %d", mode);
}

void trackcam_Update()
{
    FollowCam_t& c = FollowCamState;
    if (c.fixed) {
        c.place = c.fixedPlace;
    } else if (c.target) {
        c.place = c.target->place;
        if (c.mode != TRACKCAM_OWN_VIEW) c.place.yaw += c.yawOffset;
    }
    svclog_Add("trackcam_Update");
}

void trackcam_SetFixedPlace(const Orient* place)
{
    FollowCam_t& c = FollowCamState;
    c.fixed = place != nullptr;
    c.fixedPlace = place ? *place : Orient {};
}

int32_t FollowCameraOn;

void cam_FollowStep()
{
    svclog_Add("cam_FollowStep");
}
