// The Settings dialog: shows comTerm, keeps button choices in comTemp, stores them on Ok and Save.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "extras/runport.h"
#include "os/win/pmwin.h"
#include "resources/resid.h"
#include "shell/linkora.h"

// The Port field takes a device path as long as the platform's paths, so that a device given for this
// run shows whole.
#define PORT_FIELD_LIMIT 4095

// Check the radio button or check box whose id is idItem.
static void CheckItem(HWND hDlg, ULONG idItem) {
  WinSendDlgItemMsg(hDlg, idItem, BM_SETCHECK, MPFROMSHORT(1), MPVOID);
}

// Checks, of the radio group idFirst to idLast, the button of bValue; a value outside the group checks
// nothing, so that no button of another group ever shows it.
static void CheckChoice(HWND hDlg, BYTE bValue, ULONG idFirst, ULONG idLast) {
  if (bValue >= idFirst && bValue <= idLast) CheckItem(hDlg, bValue);
}

// The Baud field as an unsigned 32-bit decimal: digits only, nothing else, no overflow, never 0 (the
// line's hang-up, not a rate).
static BOOL QueryBaud(HWND hDlg, ULONG* pulBaud) {
  CHAR szBaud[32];
  ULONG cch = WinQueryDlgItemText(hDlg, IDC_BAUD, sizeof(szBaud), szBaud);
  if (cch == 0 || cch >= sizeof(szBaud) - 1) return FALSE;  // empty, or possibly cut short
  unsigned long long ull = 0;
  for (ULONG i = 0; i < cch; ++i) {
    if (szBaud[i] < '0' || szBaud[i] > '9') return FALSE;
    ull = ull * 10 + static_cast<ULONG>(szBaud[i] - '0');
    if (ull > 0xFFFFFFFFull) return FALSE;
  }
  if (ull == 0) return FALSE;
  *pulBaud = static_cast<ULONG>(ull);
  return TRUE;
}

// The Port field whole: a name that would have to be cut, or that white space would cut when the
// options file is read back, names another device; an empty one names none. The path of the device
// given for this run stays that device (the empty name).
static BOOL QueryPort(HWND hDlg, CHAR* szPort) {
  CHAR szField[PORT_FIELD_LIMIT + 1];
  ULONG cch = WinQueryDlgItemText(hDlg, IDC_PORT, sizeof(szField), szField);
  if (RunPortIs(std::string_view(szField, cch))) {
    szPort[0] = '\0';
    return TRUE;
  }
  if (cch == 0 || !PortNameFits(szField, cch)) return FALSE;
  std::memcpy(szPort, szField, cch + 1);
  return TRUE;
}

// The fields the dialog's buttons choose; the port name and rate live in the entry fields.
static void CopyButtons(const _COM* pcomFrom, _COM* pcomTo) {
  pcomTo->bParity = pcomFrom->bParity;
  pcomTo->bData = pcomFrom->bData;
  pcomTo->bStop = pcomFrom->bStop;
  pcomTo->fWrap = pcomFrom->fWrap;
  pcomTo->fHardware = pcomFrom->fHardware;
  pcomTo->fSoftware = pcomFrom->fSoftware;
}

static void InitDlg(HWND hDlg) {
  CHAR szBaud[12];
  WinSendDlgItemMsg(hDlg, IDC_PORT, EM_SETTEXTLIMIT, MPFROMSHORT(PORT_FIELD_LIMIT), MPVOID);
  WinSetDlgItemText(hDlg, IDC_PORT, RunPortShown(comTerm.szPort).c_str());
  std::snprintf(szBaud, sizeof(szBaud), "%lu", (unsigned long)comTerm.usBaud);
  WinSetDlgItemText(hDlg, IDC_BAUD, szBaud);
  CheckChoice(hDlg, comTerm.bParity, 0, 4);
  CheckChoice(hDlg, comTerm.bData, 5, 8);
  CheckChoice(hDlg, comTerm.bStop, 20, 22);
  if (comTerm.fWrap) CheckItem(hDlg, IDC_WRAP);
  if (comTerm.fHardware) CheckItem(hDlg, IDC_HW);
  if (comTerm.fSoftware) CheckItem(hDlg, IDC_SW);
  CopyButtons(&comTerm, &comTemp);
}

static void Control(USHORT id) {
  const BYTE b = static_cast<BYTE>(id);
  if (b <= 4) {
    comTemp.bParity = b;
  } else if (b <= 8) {
    comTemp.bData = b;
  } else if (b >= 20 && b <= 22) {
    comTemp.bStop = b;
  } else if (b == IDC_WRAP) {
    comTemp.fWrap = !comTemp.fWrap;
  } else if (b == IDC_HW) {
    comTemp.fHardware = !comTemp.fHardware;
  } else if (b == IDC_SW) {
    comTemp.fSoftware = !comTemp.fSoftware;
  }
}

// Save: the file keeps a device given by its path only under a port word that reaches it; without
// one, it keeps the port word it had, and says so.
static USHORT SaveOpts(HWND hDlg) {
  if (comTerm.szPort[0] != '\0' || RunPortShown("").empty()) return WriteOpts();
  const std::string strWord = RunPortWord();
  if (!strWord.empty()) {
    std::strcpy(comTerm.szPort, strWord.c_str());
    return WriteOpts();
  }
  std::strcpy(comTerm.szPort, RunPortKept().c_str());
  const USHORT rc = WriteOpts();
  comTerm.szPort[0] = '\0';
  ShowError(hDlg, RunPortNotKept().c_str());
  return rc;
}

// Ok and Save: a refused field keeps the dialog open with nothing stored.
static void Store(HWND hDlg, USHORT idCmd) {
  CHAR szPort[sizeof(comTerm.szPort)];
  ULONG ulBaud;
  if (TermRejected(&comTemp)) {
    ShowError(hDlg, "Data and Stop Bits Incompatible");
    return;
  }
  if (!QueryPort(hDlg, szPort)) {
    ShowError(hDlg, "Invalid port name");
    return;
  }
  if (!QueryBaud(hDlg, &ulBaud)) {
    ShowError(hDlg, "Invalid baud rate");
    return;
  }
  std::strcpy(comTerm.szPort, szPort);
  comTerm.usBaud = ulBaud;
  CopyButtons(&comTemp, &comTerm);
  // a failed write leaves the old file; the new settings stay in effect for this run
  if (idCmd == IDC_SAVE && SaveOpts(hDlg) != 0) ShowError(hDlg, "Error writing " OPTS_FILE);
  WinDismissDlg(hDlg, 0);
}

MRESULT SetDlgProc(HWND hDlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      InitDlg(hDlg);
      return 0;
    case WM_CONTROL:
      Control(SHORT1FROMMP(mp1));
      return 0;
    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case DID_OK:
        case IDC_SAVE: Store(hDlg, SHORT1FROMMP(mp1)); break;
        case DID_CANCEL: WinDismissDlg(hDlg, 0); break;
      }
      return 0;
    case WM_HELP:
      WinDlgBox(HWND_DESKTOP, hDlg, AboutDlgProc, 0, IDD_SETHELP, nullptr);
      return 0;
  }
  return WinDefDlgProc(hDlg, msg, mp1, mp2);
}
