// The connection beside the thread set: noticing that the device went away under an open port
// (unplugged), and with --reconnect opening it again, with the same settings, once it is back.
// Owned by reconnect; the window thread reports Open Port and Close Port and does every reopen, the
// port reader reports each read's result, and a watcher thread of its own waits for the device.
#pragma once

#include <string>

#include "extras/title.h"
#include "os/os2def.h"
#include "port/comdef.h"

// How often an unplugged port is tried again, at the most, while no event names its device.
constexpr int LINK_RETRY_MS = 500;

// Window thread, once before the first Open Port: starts the watcher. fReconnect tries an unplugged
// port again until it is back; strFollow, when not empty, is a link that names the adapter (a
// /dev/serial/by-id link), followed at each try to whichever device it then leads to.
void LinkSetup(BOOL fReconnect, const std::string& strFollow);
// Window thread: Open Port opened the port with com (rcOpen 0) or failed to (rcOpen its status): the
// state is then SettingsRefused, NotOpen, or with fReconnect and the device not there, Reconnecting:
// the reopen then answers the "Error opening port" box if it is still up.
void LinkOpened(const _COM& com, USHORT rcOpen);
// Window thread, before the first Open Port: pfn runs on the window thread after each reopen, once
// the link is open again (what Open Port starts for a line that opened starts there too).
void LinkOnReopen(void (*pfn)());
// Window thread: Close Port; no more tries (one under way on a network port ends now).
void LinkClosed();
// Port reader: the status of one ComRead. A device gone away (ERROR_NOT_READY) unplugs an open link.
void LinkRead(USHORT rc);
// Any thread: the state now.
LinkState LinkNow();
// Any thread: how many times the link became open (an Open Port that opened, and each reopen), so
// that what belongs to one device (a paste's rest) can tell a reopened device from it.
unsigned LinkOpenings();
// Window thread: ends and joins the watcher (at exit); LinkSetup may start it again.
void LinkEnd();
