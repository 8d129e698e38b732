// The server's removal of an object from the world. Least form until the
// object messages are built: the removal is logged and done locally.
#pragma once

struct Dcb;

// Nothing for null; on the authority (host or single player) the object
// leaves the world (dcb_Remove). Other machines wait for the host's removal.
void server_RemoveObject(Dcb* object);
