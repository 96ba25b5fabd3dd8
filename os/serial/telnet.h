// The telnet layer of a network port (RFC 854/855): IAC framing, option negotiation, subnegotiation.
// Owned by os/serial (netport.cpp keeps one per connection); a pure state machine with no I/O, so any
// thread may drive it while it holds it alone (the reader filters, writers escape under their lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace os::serial {

namespace telnet {
constexpr std::uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr std::uint8_t BINARY = 0, SGA = 3, COM_PORT = 44;  // RFC 856, 858, 2217
}  // namespace telnet

class Telnet {
 public:
  // The longest subnegotiation payload kept; the rest of a longer one is dropped (COM-PORT's are <= 5).
  static constexpr std::size_t kMaxSub = 64;

  // What the far end said in a subnegotiation: option, then payload (IAC IAC already undone).
  using SubHandler = void (*)(void* pContext, std::uint8_t bOption, const std::uint8_t* pb, std::size_t cb);

  explicit Telnet(SubHandler pfnSub = nullptr, void* pContext = nullptr) : pfnSub_(pfnSub), pContext_(pContext) {}

  // The negotiation a client opens with: WILL COM-PORT-OPTION, BINARY and SGA both ways.
  std::string start();
  // Takes the telnet commands out of cb received bytes in place and returns the count of data bytes
  // left at the front of pb. Any split of a stream gives the same data: state carries over. Answers
  // to the far end's negotiation are appended to replies(); subnegotiations go to the handler.
  std::size_t filter(std::uint8_t* pb, std::size_t cb);
  // Appends cb data bytes, IAC doubled (and CR followed by NUL while BINARY is not agreed), to *pOut.
  void escape(const std::uint8_t* pb, std::size_t cb, std::string* pOut) const;
  // Appends IAC SB option payload IAC SE, payload escaped, to *pOut.
  static void subnegotiation(std::uint8_t bOption, const std::uint8_t* pb, std::size_t cb, std::string* pOut);

  // Bytes owed to the far end; the caller sends and clears them.
  std::string& replies() { return replies_; }
  // The far end agreed (DO) to our option, or refused it (DONT/WONT answer to our request).
  bool agreed(std::uint8_t bOption) const { return aUs_[bOption] == Q::Yes; }
  bool refused(std::uint8_t bOption) const { return aRefused_[bOption]; }
  // The far end has answered our request for an option start() asked for, yes or no.
  bool answered(std::uint8_t bOption) const { return aUs_[bOption] != Q::WantYes; }

 private:
  enum class Q : std::uint8_t { No, WantYes, Yes };
  enum class St : std::uint8_t { Data, Iac, Verb, Sb, SbData, SbIac };

  void negotiate(std::uint8_t bVerb, std::uint8_t bOption);
  void reply(std::uint8_t bVerb, std::uint8_t bOption);
  static bool wantUs(std::uint8_t bOption);
  static bool wantThem(std::uint8_t bOption);

  SubHandler pfnSub_;
  void* pContext_;
  St st_ = St::Data;
  std::uint8_t bVerb_ = 0;
  std::uint8_t bSubOption_ = 0;
  std::size_t cbSub_ = 0;
  std::uint8_t abSub_[kMaxSub] = {};
  Q aUs_[256] = {};    // our side of each option (WILL/WONT)
  Q aThem_[256] = {};  // the far end's side (DO/DONT)
  bool aRefused_[256] = {};
  std::string replies_;
};

}  // namespace os::serial
