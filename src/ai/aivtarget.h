// AI vehicle targeting, sight and firing. Least form until it is built:
// ground vehicles sense nothing, so they never leave their route for a
// target of their own finding.
#pragma once

struct Dcb;

// The target a ground vehicle picks among what it senses, or null.
Dcb* aiveh_ChooseGroundTarget(Dcb* vehicle);
