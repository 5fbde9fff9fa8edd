// Tests of the headless run's script: parsing, refusing bad lines with a
// clear message, and driving a window through the message loop.
#include "winplatform/os/HeadlessScript.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "winplatform/os/tests/WindowTestSupport.h"

namespace {

// Feeds script text to the parser and checks either the refusal, a null result with an error
// message, or the steps it became. The run tests move a parsed script into the fixture's backend,
// and an ordinary message loop then carries it out against a recording window on a virtual clock.
// Snapshots go to the temporary directory and are read back as bytes to compare with the window's
// known size and colours.
TEST(HeadlessScriptParseTest, BadLinesAreRefusedWithTheirLineNumber) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"clik 1 2", "script line 1: unknown command \"clik\""},
      {"# fine\n\nwait", "script line 3: wait: needs one number of milliseconds"},
      {"wait -5", "script line 1: wait: needs one number"},
      {"wait 10ms", "script line 1: wait: needs one number"},
      {"wait 99999999999999999999", "script line 1: wait: needs one number"},
      {"click 10", "script line 1: click: needs two whole numbers X Y"},
      {"move 1 2 3", "script line 1: move: needs two whole numbers"},
      {"rightclick 1 70000", "script line 1: rightclick: needs two whole numbers"},
      {"key 0", "script line 1: key: needs one virtual key number"},
      {"key 0x100", "script line 1: key: needs one virtual key number"},
      {"type", "script line 1: type: needs the text to type"},
      {"drop   ", "script line 1: drop: needs a file path"},
      {"snapshot", "script line 1: snapshot: needs a file path"},
      {"quit now", "script line 1: quit: takes no arguments"},
      {"wait 1\n\x01\xFF", "script line 2: unknown command"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_EQ(HeadlessScript::parse(c.text, &error), nullptr);
    // rfind from position 0 can match only at the start, so a table entry may be just the
    // beginning of the full message.
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
  }
  std::string error;
  EXPECT_EQ(HeadlessScript::load("/nonexistent/script.txt", &error), nullptr);
  EXPECT_NE(error.find("/nonexistent/script.txt"), std::string::npos);
}

TEST(HeadlessScriptParseTest, GoodLinesBecomeSteps) {
  std::string error;
  auto script = HeadlessScript::parse(
      "  # a comment\r\nwait 250\r\nclick 10 -20\nkey 0x41\ntype hello world \ndrop /tmp/a b.pmv\nsnapshot out.png\n"
      "close\nquit",
      &error);
  ASSERT_NE(script, nullptr) << error;
  const auto& steps = script->steps();
  ASSERT_EQ(steps.size(), 8u);
  EXPECT_EQ(steps[0].command, ScriptCommand::kWait);
  EXPECT_EQ(steps[0].x, 250);
  EXPECT_EQ(steps[0].line, 2);
  EXPECT_EQ(steps[1].y, -20);
  EXPECT_EQ(steps[2].x, 0x41);
  EXPECT_EQ(steps[3].text, "hello world");
  EXPECT_EQ(steps[4].text, "/tmp/a b.pmv");
  EXPECT_EQ(steps[5].command, ScriptCommand::kSnapshot);
  EXPECT_EQ(steps[7].command, ScriptCommand::kQuit);
}

class HeadlessScriptRunTest : public WindowSystemTest {};

// A file that cannot be opened yields an empty vector, which a caller's size check can then
// report.
std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST_F(HeadlessScriptRunTest, TheLoopRunsTheScriptOnVirtualTimeAndEndsTheRun) {
  Window* window = makeWindow();
  take();
  // Both revisions run at once: each program writes its own files.
  std::string stem = testing::TempDir() + "script_snapshot_" + std::to_string(getpid());
  std::string ppm = stem + ".ppm";
  std::string png = stem + ".png";
  std::string error;
  // The two snapshot commands differ only in the ending of their path, and that decides between
  // PPM and PNG.
  auto script = HeadlessScript::parse("wait 1000\nclick 150 100\ntype hi\nsnapshot " + ppm + "\nsnapshot " + png +
                                          "\nwait 500\n",
                                      &error);
  ASSERT_NE(script, nullptr) << error;
  backend().setScript(std::move(script));
  uint64_t start = backend().virtualMilliseconds();
  WindowMessage message;
  // The loop ends only when getMessage returns false, so a script that did not end the run would
  // hold the test here.
  while (getMessage(&message)) {
    translateMessage(message);
    dispatchMessage(message);
  }
  // The clicks and the text arrived, 1.5 s of virtual time passed, and past
  // its end the script asked the window to close.
  std::vector<uint32_t> seen = numbersWithout(take(), {kMsgSetCursor, kMsgMouseMove, kMsgPaint,
                                                       kMsgEraseBackground, kMsgKillFocus});
  EXPECT_EQ(seen, (std::vector<uint32_t>{kMsgLeftButtonDown, kMsgLeftButtonUp, kMsgChar, kMsgChar, kMsgClose,
                                         kMsgDestroy}));
  // 1000 + 500: the click, the typing and the two snapshots take no virtual time.
  EXPECT_EQ(backend().virtualMilliseconds() - start, 1500u);
  EXPECT_FALSE(isWindow(window));

  std::vector<uint8_t> image = readFile(ppm);
  std::string header = "P6\n200 150\n255\n";
  // 15 header bytes and 90000 pixel bytes make 90015. This is asserted because the checks below
  // index into the image.
  ASSERT_EQ(image.size(), header.size() + 200 * 150 * 3);
  EXPECT_TRUE(std::equal(header.begin(), header.end(), image.begin()));
  // The class background, 0x336699, as red, green, blue bytes.
  EXPECT_EQ(image[header.size()], 0x33);
  EXPECT_EQ(image[header.size() + 1], 0x66);
  EXPECT_EQ(image[header.size() + 2], 0x99);
  std::vector<uint8_t> pngBytes = readFile(png);
  ASSERT_GT(pngBytes.size(), 8u);
  EXPECT_EQ(pngBytes[1], 'P');
  EXPECT_EQ(pngBytes[2], 'N');
  std::remove(ppm.c_str());
  std::remove(png.c_str());
}

TEST_F(HeadlessScriptRunTest, ASnapshotShowsTheWindowsAboveTheMainWindow) {
  Window* main = makeWindow();
  // A popup at (150, 100), 20 by 10, over the main window at (100, 50).
  WindowClass popupClass;
  popupClass.procedure = defaultWindowProc;
  popupClass.name = "snapshot popup";
  popupClass.backgroundRgb = 0xAA0000;
  // Right and bottom are exclusive. Taken from the main window's corner at (100, 50), the popup
  // covers image columns 50 to 69 and rows 50 to 59.
  WinRect rect{150, 100, 170, 110};
  Window* popup = createWindow(registerWindowClass(popupClass), "", kStylePopup | kStyleVisible, &rect, main);
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(pumpPendingMessages());
  std::string path = testing::TempDir() + "snapshot_above_" + std::to_string(getpid()) + ".ppm";
  ASSERT_TRUE(writeWindowSnapshot(backend(), main, path));
  std::vector<uint8_t> image = readFile(path);
  std::string header = "P6\n200 150\n255\n";
  ASSERT_EQ(image.size(), header.size() + 200 * 150 * 3);
  // Rows follow each other without padding, three bytes a pixel, so (50, 50) is at 15 + 3 * (50 *
  // 200 + 50) = 30165. Capturing image by reference lets the lambda read the second snapshot too.
  auto red = [&](int32_t x, int32_t y) { return image[header.size() + 3 * (y * 200 + x)]; };
  EXPECT_EQ(red(50, 50), 0xAA);  // under the popup
  EXPECT_EQ(red(69, 59), 0xAA);
  EXPECT_EQ(red(70, 60), 0x33);  // the main window's own background
  EXPECT_EQ(red(49, 50), 0x33);
  // A hidden window above is left out.
  showWindow(popup, kShowHide);
  ASSERT_TRUE(writeWindowSnapshot(backend(), main, path));
  image = readFile(path);
  EXPECT_EQ(red(50, 50), 0x33);
  std::remove(path.c_str());
}

}  // namespace
