// The program's resources as data: menu bars, accelerator tables, icons and dialog templates.
// Owned by os/ (the formats); resources/ defines the program's own and registers them at start-up.
// Read on the window thread when a frame or dialog is built.
#pragma once

#include "os/os2def.h"

#define RT_POINTER    1
#define RT_MENU       3
#define RT_DIALOG     4
#define RT_ACCELTABLE 8

// A menu: its items in order; a pull-down item points at the menu it opens.
struct MENUTEMPLATE;
struct MTITEM {
  PCSZ pszText;      // "~" marks the mnemonic, "\t" separates the key text; nullptr for a separator
  USHORT id;
  USHORT afStyle;    // MIS_*
  USHORT afAttribute;  // MIA_*
  const MENUTEMPLATE* pSubMenu;
};
struct MENUTEMPLATE {
  const MTITEM* aItems;
  USHORT cItems;
};

#define AF_CHAR       0x0001
#define AF_VIRTUALKEY 0x0002
#define AF_SCANCODE   0x0004
#define AF_SHIFT      0x0008
#define AF_CONTROL    0x0010
#define AF_ALT        0x0020

struct ACCEL {
  USHORT fs;   // AF_*
  USHORT key;  // a VK_ code with AF_VIRTUALKEY
  USHORT cmd;
};
struct ACCELTABLE {
  const ACCEL* aAccel;
  USHORT cAccel;
};

// A 32 x 32 monochrome pointer: AND mask then XOR mask, one bit per pel, top row first,
// most significant bit leftmost. AND 1 / XOR 0 is transparent.
struct POINTERTEMPLATE {
  BYTE abAnd[128];
  BYTE abXor[128];
  SHORT xHotspot;
  SHORT yHotspot;
};

// Window classes of dialog items.
#define WC_FRAME      1
#define WC_BUTTON     3
#define WC_STATIC     5
#define WC_ENTRYFIELD 6

// One control of a dialog, or (item 0) the dialog frame. Positions and sizes in dialog units, x and y the
// lower left corner, the origin at the lower left of the parent.
struct DLGTITEM {
  USHORT wndClass;  // WC_*
  USHORT id;
  PCSZ pszText;     // for an SS_ICON static: the pointer resource's id as decimal text, such as "1"
  SHORT x;
  SHORT y;
  SHORT cx;
  SHORT cy;
  ULONG flStyle;    // WS_* | the class's own style bits
  ULONG flCreateFlags;  // frame only: FCF_*
};
struct DLGTEMPLATE {
  const DLGTITEM* aItems;  // aItems[0] is the frame
  USHORT cItems;
};

struct RESOURCE {
  USHORT type;  // RT_*
  USHORT id;
  const void* pData;  // MENUTEMPLATE, ACCELTABLE, POINTERTEMPLATE or DLGTEMPLATE
};

namespace os {
// The resources of the program's own file (module handle 0). Registered once, before the first frame.
void registerResources(const RESOURCE* aResources, USHORT cResources);
const void* findResource(USHORT type, USHORT id);
}  // namespace os
