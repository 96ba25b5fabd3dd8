// The resource data of the program, one table per resource, as the registry lists them.
// Owned by resources/; read by the window layer on the window thread.
// Constant data: no thread rules.
#pragma once

#include "os/win/pmres.h"

extern const MENUTEMPLATE mtMenuBar;
extern const ACCELTABLE atKeys;
extern const POINTERTEMPLATE ptIcon;
extern const DLGTEMPLATE dtAbout;
extern const DLGTEMPLATE dtHelp;
extern const DLGTEMPLATE dtSettings;
extern const DLGTEMPLATE dtSetHelp;
