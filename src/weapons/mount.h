// Mounting: a person asks to man a gun or ride a vehicle, and leaves it.
// Least form until the mounting service is built: each call is written to
// the service log and nothing else happens.
#pragma once
#include <cstdint>

struct Dcb;

// kind: 1 a vehicle with seats, 2 an emplaced gun, else the event that made
// the person leave.
void mount_Leave(Dcb* person, int32_t kind);
void mount_RequestLeave(Dcb* person, int32_t kind);
// The use key of a person on foot: mans, boards or leaves what is near.
void mount_Use(Dcb* person);
// The request to man a mount at one of its nodes (1-based, 0 none).
void mount_RequestEnter(Dcb* person, Dcb* mount, int32_t kind, int32_t node);
