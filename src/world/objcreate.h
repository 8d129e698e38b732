// Objects made as copies of others: a record image copied into the first
// never-used slot of the people or moving pool (the scripted transports), or
// a live object copied into the first free slot of the pool its kind
// selects (item classes, devices, the client's object creation).
#pragma once
#include <cstdint>

struct Dcb;

// Copies the image (a whole record; its ai_data, when set, points at the AI
// record to copy) into the first OITEMS slot whose type index and removed
// index are both 0. A definition with Aidata gets a new AI record (its brain
// reference cleared) and a new animation controller. Null when the image's
// type index is 0, no slot is left, or no AI record is free (the slot is
// then given back).
Dcb* dcb_CloneToOitems(const Dcb* image);
// The same into MITEMS; the AI record's brain reference is kept and no
// animation controller is made.
Dcb* dcb_CloneToMitems(const Dcb* image);
// Copies a live object into the first slot with type index 0 (removed slots
// are reused) of the pool by its definition's kind: 1 and 6 MITEMS, 2 and 5
// DITEMS, 3 OITEMS. Null for other kinds, a full pool, or an Aidata
// definition with no free AI record (the slot is then given back).
Dcb* dcb_CloneIntoPool(const Dcb* object);
