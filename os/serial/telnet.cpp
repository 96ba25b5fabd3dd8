// The telnet state machine: framing as RFC 854 gives it, negotiation after RFC 1143's rule that a
// side answers only a change, so that no two ends can loop.
#include "os/serial/telnet.h"

#include <cstring>

namespace os::serial {

using namespace telnet;

bool Telnet::wantUs(std::uint8_t bOption) { return bOption == BINARY || bOption == SGA || bOption == COM_PORT; }

// A server that offers COM-PORT-OPTION itself is taken up on it: it does no harm.
bool Telnet::wantThem(std::uint8_t bOption) { return bOption == BINARY || bOption == SGA || bOption == COM_PORT; }

std::string Telnet::start() {
  std::string out;
  for (std::uint8_t bOption : {COM_PORT, BINARY, SGA}) {
    aUs_[bOption] = Q::WantYes;
    out += {static_cast<char>(IAC), static_cast<char>(WILL), static_cast<char>(bOption)};
    if (bOption == COM_PORT) continue;  // the client asks to use it; the server does not offer it
    aThem_[bOption] = Q::WantYes;
    out += {static_cast<char>(IAC), static_cast<char>(DO), static_cast<char>(bOption)};
  }
  return out;
}

void Telnet::reply(std::uint8_t bVerb, std::uint8_t bOption) {
  replies_ += {static_cast<char>(IAC), static_cast<char>(bVerb), static_cast<char>(bOption)};
}

void Telnet::negotiate(std::uint8_t bVerb, std::uint8_t bOption) {
  const bool fUs = bVerb == DO || bVerb == DONT;
  const bool fOn = bVerb == DO || bVerb == WILL;
  Q& q = fUs ? aUs_[bOption] : aThem_[bOption];
  const bool fWanted = fUs ? wantUs(bOption) : wantThem(bOption);
  if (fOn) {
    if (q == Q::Yes) return;
    // an unwanted option is declined once: a far end that asks again is not answered again
    if (!fWanted) {
      if (q == Q::No) reply(fUs ? WONT : DONT, bOption);
      q = Q::WantYes;  // marks "declined"; never becomes Yes
      return;
    }
    if (q == Q::No) reply(fUs ? WILL : DO, bOption);
    q = Q::Yes;
    return;
  }
  if (q == Q::Yes) reply(fUs ? WONT : DONT, bOption);
  else if (q == Q::WantYes && fWanted) aRefused_[bOption] = true;
  if (fWanted || q == Q::Yes) q = Q::No;
}

std::size_t Telnet::filter(std::uint8_t* pb, std::size_t cb) {
  std::size_t iOut = 0;
  std::size_t i = 0;
  while (i < cb) {
    if (st_ == St::Data) {
      // the common case: a run of data with no IAC in it is moved, or left, in one piece
      const void* pIac = std::memchr(pb + i, IAC, cb - i);
      const std::size_t iEnd = pIac ? static_cast<const std::uint8_t*>(pIac) - pb : cb;
      if (iOut != i) std::memmove(pb + iOut, pb + i, iEnd - i);
      iOut += iEnd - i;
      i = iEnd;
      if (i < cb) {
        st_ = St::Iac;
        ++i;
      }
      continue;
    }
    const std::uint8_t b = pb[i++];
    switch (st_) {
      case St::Iac:
        if (b == IAC) {
          pb[iOut++] = IAC;
          st_ = St::Data;
        } else if (b >= WILL) {
          bVerb_ = b;
          st_ = St::Verb;
        } else if (b == SB) {
          st_ = St::Sb;
        } else if (b < SE) {
          // a lone 0xFF a careless server did not double: the byte after it is data (the 0xFF cannot be
          // told from a command, and the filter never gives out more than it took)
          pb[iOut++] = b;
          st_ = St::Data;
        } else {
          st_ = St::Data;  // NOP, GA, a stray SE and the other one-byte commands mean nothing here
        }
        break;
      case St::Verb:
        negotiate(bVerb_, b);
        st_ = St::Data;
        break;
      case St::Sb:
        bSubOption_ = b;
        cbSub_ = 0;
        st_ = St::SbData;
        break;
      case St::SbData:
        if (b == IAC) {
          st_ = St::SbIac;
        } else if (cbSub_ < kMaxSub) {
          abSub_[cbSub_++] = b;
        } else {
          // no SE in sight after more than any subnegotiation holds: what follows is data again
          st_ = St::Data;
          --i;
        }
        break;
      case St::SbIac:
        if (b == IAC) {
          if (cbSub_ < kMaxSub) abSub_[cbSub_++] = IAC;
          st_ = St::SbData;
        } else if (b == SE) {
          if (pfnSub_) pfnSub_(pContext_, bSubOption_, abSub_, cbSub_);
          st_ = St::Data;
        } else {
          // an SB the server never ended: it is dropped, and this IAC starts a command of its own
          st_ = St::Iac;
          --i;
        }
        break;
      case St::Data:
        break;
    }
  }
  return iOut;
}

void Telnet::escape(const std::uint8_t* pb, std::size_t cb, std::string* pOut) const {
  const bool fBinary = aUs_[BINARY] == Q::Yes;
  for (std::size_t i = 0; i < cb; ++i) {
    pOut->push_back(static_cast<char>(pb[i]));
    if (pb[i] == IAC) pOut->push_back(static_cast<char>(IAC));
    else if (pb[i] == '\r' && !fBinary) pOut->push_back('\0');  // NVT: a bare CR is CR NUL
  }
}

void Telnet::subnegotiation(std::uint8_t bOption, const std::uint8_t* pb, std::size_t cb, std::string* pOut) {
  *pOut += {static_cast<char>(IAC), static_cast<char>(SB), static_cast<char>(bOption)};
  for (std::size_t i = 0; i < cb; ++i) {
    pOut->push_back(static_cast<char>(pb[i]));
    if (pb[i] == IAC) pOut->push_back(static_cast<char>(IAC));
  }
  *pOut += {static_cast<char>(IAC), static_cast<char>(SE)};
}

}  // namespace os::serial
