// The settings that are not tied to one pilot (the record GameSettings, in
// core/settings.h, which every floor reads) as the text file "kvq.cfg", one
// "key = value" line per setting under five comment headings. Start-up reads
// it once; the option screens and program end write it. The file lives in the
// working folder, or in the folder KVQ_HOME names.
//
// Writing never leaves a half-written file: the text goes to a temporary file
// beside it, is flushed to the disk and renamed over the old one. A file that
// is there but cannot be used (unreadable, or not of version 8) is kept aside
// as "kvq.cfg.bad", the defaults are used and the error log says so.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/settings.h"

struct ByteBuffer;

// Resolution codes the video test passed (index = code); filled by
// cfgfile_ValidateResolution.
extern int32_t res_available[CFG_RES_CODES];
// Set by cfgfile_Load: no settings file was there (the game's first start).
extern int32_t CfgFirstRun;
// Set by cfgfile_Load: "fgn2.bin" exists (the particle files read it).
extern int32_t CfgAltParticles;
// Physical memory in megabytes, which picks the texture default; cfgfile_Load
// takes it from the system (tests set it).
extern int32_t CfgMemoryMb;

// Clears the record but player_index and sets every default.
void cfgfile_SetDefaults();
// Start-up: defaults, then "kvq.cfg" (see the top of this file).
void cfgfile_Load();
// Writes "kvq.cfg" safely. 0, or -1 when it could not be written (the old
// file is then still there, whole).
int cfgfile_Write();
void cfgfile_Clamp();
void cfgfile_ValidateResolution();

// The file's text, exactly as cfgfile_Write writes it, into out (its size is
// the text's length). 0, or -1 without memory.
int cfgfile_Format(const GameSettings_t* s, ByteBuffer* out);
// Reads a settings file of any name into GameSettings with the loading rules
// of "kvq.cfg" (defaults first, version check, clamps). 0 when the file was
// read and is of version 8, 1 when there is no file, -1 when it was refused
// (GameSettings then holds the defaults).
int cfgfile_LoadFrom(const char* name);

// Where the settings files live: the name inside the KVQ_HOME folder when that
// names one, else the name itself (the working folder). 0, or -1 when it does
// not fit in cap bytes.
int cfgfile_UserPath(const char* name, char* out, size_t cap);
