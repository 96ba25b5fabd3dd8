// A network port (tcp://, rfc2217://) beside the Parts' Open Port: its lookup and connect run on a
// thread of their own before the command reaches the client, and the title tells the server's side.
// Owned by extras; the session's subclass and the title call it on the window thread only.
#pragma once

#include <string>

#include "os/os2def.h"
#include "port/comdef.h"

// Open Port for com: TRUE when com names a network port not connected yet. The connect then starts
// (the title says "connecting"; a second Open Port meanwhile adds nothing), and once it has ended,
// well or not, Open Port is posted to hWndClient again and finds it done (FALSE), so that the open
// itself, and its "Error opening port", go as for any port.
BOOL NetOpenFirst(HWND hWndClient, const _COM& com);
// Close Port: TRUE when it ended a connect that Open Port started and the window still waits for
// (Close Port is enabled meanwhile); the title is then the caller's to set.
BOOL NetOpenCancel(HWND hWndClient);
// Whether Open Port's connect is under way: Close Port is enabled then, though no port is open.
BOOL NetOpenWaiting();
// Ends the program's use of the connect thread: a connect under way is cancelled, and joined.
void NetOpenEnd();

// For a network port: *pstrPort becomes HOST:PORT with what reaches the line (for RFC 2217 the
// settings in force when fOpen and the server has said, for raw TCP that none does), and *pstrNote
// what the server keeps or refuses (", ..." or ""). Other ports: both stay as they are.
void NetTitle(const _COM& com, bool fOpen, std::string* pstrPort, std::string* pstrNote);
