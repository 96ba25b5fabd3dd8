// Word of key presses on X (os/win/keypress.h), in this process on an Xvfb display of its own: the
// hook hears each press once, modifiers too, never a release, and Qt still delivers every key.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "os/win/keypress.h"
#include "tests/e2e/proc.h"
#include "tests/e2e/xserver.h"

namespace {

constexpr int kWaitMs = 10000;

int gPresses = 0;  // hook calls so far
void countPress() { ++gPresses; }

class KeyView : public QWidget {
 public:
  KeyView() { setFocusPolicy(Qt::StrongFocus); }
  std::string typed;  // the text of each key Qt delivered, presses only

 protected:
  void keyPressEvent(QKeyEvent* event) override { typed += event->text().toStdString(); }
};

class KeyPressTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    char dir[] = "/tmp/linkora-keypress.XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    dir_ = dir;
    std::string why;
    if (!e2e::startXvfb(&xvfb_, dir_ + "/xvfb.log", &display_, &why)) GTEST_SKIP() << "no X server: " << why;
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    static int argc = 1;
    static char arg0[] = "test_keypress";
    static char* argv[] = {arg0, nullptr};
    app_ = new QApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
    xvfb_.kill();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  void SetUp() override {
    if (app_ == nullptr) GTEST_SKIP() << "no X server";
    gPresses = 0;
    view_ = std::make_unique<KeyView>();
    view_->resize(200, 100);
    view_->show();
    ASSERT_TRUE(until([&] { return view_->windowHandle() && view_->windowHandle()->isExposed(); }));
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", std::to_string(view_->winId())}));
    ASSERT_TRUE(until([&] { return QApplication::focusWidget() == view_.get(); })) << "no focus";
  }
  void TearDown() override {
    os::win::setKeyPressHook(nullptr);
    view_.reset();
  }

  // Processes events until done() or the wait is over; done() then.
  template <typename Done>
  static bool until(Done done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < kWaitMs) QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
  }
  static bool xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    int status = -1;
    return e2e::run({args, "", {{"DISPLAY", display_}}, ""}, kWaitMs, &status) && status == 0;
  }
  // Types keys (xdotool key names) and waits until Qt has delivered text.
  bool type(const std::vector<std::string>& keys, const std::string& text) {
    std::vector<std::string> args = {"key", "--clearmodifiers"};
    args.insert(args.end(), keys.begin(), keys.end());
    return xdotool(args) && until([&] { return view_->typed == text; });
  }

  static inline std::string dir_;
  static inline std::string display_;
  static inline e2e::Child xvfb_;
  static inline QApplication* app_ = nullptr;
  std::unique_ptr<KeyView> view_;
};

TEST_F(KeyPressTest, EachPressIsToldOnceAndQtStillDeliversTheKey) {
  os::win::setKeyPressHook(countPress);
  ASSERT_TRUE(type({"a", "b"}, "ab")) << view_->typed;
  EXPECT_EQ(gPresses, 2);
  // Shift is a press of its own, and brings no character
  ASSERT_TRUE(type({"shift+c"}, "abC")) << view_->typed;
  EXPECT_EQ(gPresses, 4);
}

TEST_F(KeyPressTest, NoHookNoCallsAndKeysAsEver) {
  os::win::setKeyPressHook(countPress);
  os::win::setKeyPressHook(nullptr);
  ASSERT_TRUE(type({"x"}, "x")) << view_->typed;
  EXPECT_EQ(gPresses, 0);
}

}  // namespace
