// AI vehicle targeting, sight and firing. Least form until it is built:
// vehicles and aircraft sense nothing, so they never leave their route for
// a target of their own finding.
#pragma once

struct Dcb;

// The target a ground vehicle picks among what it senses, or null.
Dcb* aiveh_ChooseGroundTarget(Dcb* vehicle);
// The target an aircraft picks among what it senses, or null.
Dcb* aiveh_ChooseTarget(Dcb* vehicle);
