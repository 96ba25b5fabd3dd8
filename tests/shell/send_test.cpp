// Sending a file on the real client, thread set and a pseudo-terminal line: a file dropped on the
// client (the drop event the window system delivers) arrives whole and as it is, with its progress in
// the title; --send sends one once the port opens, through --omap; Close Port stops a file; and a
// directory, a file over 64 MiB, a missing one, an unreadable one and a device are refused with a box
// that says why.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <string>

#include "os/win/winregistry.h"
#include "resources/resid.h"
#include "farend.h"
#include "shelltest.h"
#include "terminaltest.h"

namespace fs = std::filesystem;

namespace {

using Receiver = shelltest::FarEnd;

// Every byte value, in a pattern that does not repeat within a pseudo-terminal's buffer.
std::string FileBytes(std::size_t cb) {
  std::string bytes(cb, '\0');
  for (std::size_t i = 0; i < cb; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

class SendTest : public shelltest::TerminalTest {
 protected:
  std::string makeFile(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
    return fs::absolute(name).string();
  }
  // A drop of these paths on the client, as the window system hands it over.
  void drop(const QStringList& paths) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    QWidget* client = os::win::widgetOf(hWndClient);
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(client, &enter);
    ASSERT_TRUE(enter.isAccepted()) << "the client takes the drag";
    QDropEvent event(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(client, &event);
  }
  bool titleHadSending() const {
    for (const QString& t : titles)
      if (t.contains(QStringLiteral(" KiB of "))) return true;
    return false;
  }
};

TEST_F(SendTest, DroppedFileArrivesWholeWithItsProgressInTheTitle) {
  Start({});
  Command(IDM_OPEN);
  const std::string bytes = FileBytes(300 * 1024);
  const std::string path = makeFile("firmware.bin", bytes);
  shelltest::ModalScript script;
  Receiver far(line.master(), bytes.size());
  drop({QString::fromStdString(path)});
  ASSERT_TRUE(shelltest::runUntil([&] { return far.done(); }, 30000)) << "the file did not arrive whole";
  EXPECT_TRUE(far.stop() == bytes) << "the bytes that came differ from the file's";
  EXPECT_TRUE(shelltest::runUntil([&] { return !Title().contains(QStringLiteral("sending")); }, 2000))
      << Title().toStdString();
  const QStringList progress = titles.filter(QStringLiteral(" \u2014 sending "));
  ASSERT_FALSE(progress.isEmpty());
  EXPECT_TRUE(progress.first().endsWith(QStringLiteral("\u2014 open \u2014 sending 0 KiB of 300 KiB")))
      << progress.first().toStdString();
  EXPECT_GT(progress.size(), 2) << "the title follows the file as it goes";
  EXPECT_EQ(script.cUnexpected, 0) << "no box came up";
}

TEST_F(SendTest, SendOptionSendsTheFileOnceThePortOpens) {
  const std::string bytes = FileBytes(5000);
  const std::string path = makeFile("script.txt", bytes);
  Start({"--send", path.c_str()});
  Receiver far(line.master(), bytes.size());
  shelltest::runUntil([] { return false; }, 50);
  EXPECT_FALSE(far.done());
  Command(IDM_OPEN);
  ASSERT_TRUE(shelltest::runUntil([&] { return far.done(); }, 10000)) << "the file did not arrive whole";
  EXPECT_TRUE(far.stop() == bytes);
  // once: a second Open Port sends nothing
  Command(IDM_CLOSE);
  Command(IDM_OPEN);
  Receiver again(line.master(), 1);
  shelltest::runUntil([&] { return again.done(); }, 300);
  EXPECT_EQ(again.stop(), "");
}

// A sent file goes out through --omap as a paste does, as the help and the manual say.
TEST_F(SendTest, OmapMapsTheFileAsAPaste) {
  const std::string path = makeFile("script.txt", "a\rb\x08" "c\n");
  Start({"--omap", "crcrlf,bsdel", "--send", path.c_str()});
  const std::string mapped = "a\r\nb\x7F" "c\n";
  Receiver far(line.master(), mapped.size());
  Command(IDM_OPEN);
  ASSERT_TRUE(shelltest::runUntil([&] { return far.done(); }, 10000)) << "the file did not arrive whole";
  EXPECT_EQ(far.stop(), mapped);
}

TEST_F(SendTest, ClosePortStopsAFile) {
  Start({});
  Command(IDM_OPEN);
  const std::string bytes = FileBytes(4 << 20);
  const std::string path = makeFile("big.bin", bytes);
  Receiver far(line.master(), 20000);
  drop({QString::fromStdString(path)});
  ASSERT_TRUE(shelltest::runUntil([&] { return far.done(); }, 10000));
  far.stop();
  Command(IDM_CLOSE);
  EXPECT_FALSE(Title().contains(QStringLiteral("sending"))) << Title().toStdString();
  Receiver held(line.master(), bytes.size());  // what the line held when the port closed
  shelltest::runUntil([&] { return held.done(); }, 300);
  EXPECT_LT(held.stop().size(), bytes.size() - 20000);
  Command(IDM_OPEN);
  Receiver after(line.master(), 1);
  shelltest::runUntil([&] { return after.done(); }, 300);
  EXPECT_EQ(after.stop(), "") << "the file went on after Close Port";
}

struct RefusedCase {
  const char* name;
  const char* pszWhy;  // the box's reason, after the path
  friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

class RefusedTest : public SendTest, public ::testing::WithParamInterface<RefusedCase> {
 protected:
  // The path of the case's thing, made in the scratch directory.
  std::string make(const std::string& name) {
    if (name == "Directory") {
      fs::create_directory("folder");
      return fs::absolute("folder").string();
    }
    if (name == "LargerThan64MiB") {
      std::ofstream("huge.bin").close();
      fs::resize_file("huge.bin", (64u << 20) + 1);  // sparse: no 64 MiB written
      return fs::absolute("huge.bin").string();
    }
    if (name == "Missing") return fs::absolute("nothing.bin").string();
    if (name == "Unreadable") {
      if (::geteuid() != 0) {
        std::ofstream("secret.bin") << "x";
        fs::permissions("secret.bin", fs::perms::none);
        return fs::absolute("secret.bin").string();
      }
      // root reads any file it may open; a write-only attribute of sysfs refuses it too (only looked at)
      return fs::exists("/sys/bus/pci/rescan") ? "/sys/bus/pci/rescan" : "";
    }
    return "/dev/null";
  }
};

TEST_P(RefusedTest, BoxSaysWhyAndNothingIsSent) {
  Start({});
  Command(IDM_OPEN);
  const std::string path = make(GetParam().name);
  if (path.empty()) GTEST_SKIP() << "needs a file this user cannot read: run as another user than root, or with sysfs";
  shelltest::ModalScript script;
  script.box();
  Receiver far(line.master(), 1);
  drop({QString::fromStdString(path)});
  ASSERT_TRUE(shelltest::runUntil([&] { return script.done(); }, 3000)) << "no box came up";
  EXPECT_EQ(script.texts.value(0).toStdString(), "Error sending file\n" + path + ": " + GetParam().pszWhy);
  shelltest::runUntil([&] { return far.done(); }, 100);
  EXPECT_EQ(far.stop(), "");
}

INSTANTIATE_TEST_SUITE_P(Send, RefusedTest,
                         ::testing::Values(RefusedCase{"Directory", "is a directory"},
                                           RefusedCase{"LargerThan64MiB", "is larger than 64 MiB"},
                                           RefusedCase{"Missing", "No such file or directory"},
                                           RefusedCase{"Unreadable", "Permission denied"},
                                           RefusedCase{"Device", "is not a file"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SendTest, WithThePortClosedTheBoxSaysSo) {
  Start({});
  const std::string path = makeFile("script.txt", "AT\r");
  shelltest::ModalScript script;
  script.box();
  drop({QString::fromStdString(path)});
  ASSERT_TRUE(shelltest::runUntil([&] { return script.done(); }, 3000)) << "no box came up";
  EXPECT_EQ(script.texts.value(0).toStdString(), "Error sending file\n" + path + ": no port is open");
}

}  // namespace
