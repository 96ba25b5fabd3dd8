// Registers the program's resources before main runs, so that every frame and dialog finds them.
#include "os/win/pmres.h"
#include "resources/resid.h"
#include "resources/tables.h"

static const RESOURCE aResources[] = {
    {RT_MENU, ID_RESOURCE, &mtMenuBar},    {RT_ACCELTABLE, ID_RESOURCE, &atKeys},
    {RT_POINTER, ID_RESOURCE, &ptIcon},    {RT_DIALOG, IDD_ABOUT, &dtAbout},
    {RT_DIALOG, IDD_SETTINGS, &dtSettings}, {RT_DIALOG, IDD_HELP, &dtHelp},
    {RT_DIALOG, IDD_SETHELP, &dtSetHelp},
};

// linked as an object, never dropped: the tables exist whenever the program does
static const bool fRegistered = [] {
  os::registerResources(aResources, sizeof(aResources) / sizeof(aResources[0]));
  return true;
}();
