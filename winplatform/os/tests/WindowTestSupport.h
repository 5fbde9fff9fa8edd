// A headless window system for the window system's tests: a fresh headless
// backend per test and a window class whose procedure records every message.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "winplatform/os/HeadlessBackend.h"
#include "winplatform/os/MessageQueue.h"
#include "winplatform/os/Window.h"

struct RecordedMessage {
  Window* window;
  uint32_t message;
  uintptr_t first;
  intptr_t second;
};

class WindowSystemTest : public testing::Test {
 protected:
  void SetUp() override {
    s_current = this;
    m_backend = std::make_unique<HeadlessBackend>();
    WindowClass windowClass;
    windowClass.procedure = &WindowSystemTest::recordingProc;
    windowClass.name = "recording window";
    windowClass.backgroundRgb = 0x336699;
    windowClass.style = kClassDoubleClicks;
    m_class = registerWindowClass(windowClass);
    ASSERT_NE(m_class, 0);
  }

  void TearDown() override {
    m_backend.reset();
    s_current = nullptr;
  }

  HeadlessBackend& backend() { return *m_backend; }

  // A shown top-level window at (100, 50), 200 by 150.
  Window* makeWindow(uint32_t style = kStyleOverlappedWindow | kStyleVisible, Window* owner = nullptr) {
    WinRect rect{100, 50, 300, 200};
    Window* window = createWindow(m_class, "test", style, &rect, owner);
    EXPECT_NE(window, nullptr);
    return window;
  }

  Window* makeChild(Window* parent, const WinRect& rect, int32_t id = 7) {
    Window* child = createChildWindow(parent, m_class, rect, id, kStyleVisible);
    EXPECT_NE(child, nullptr);
    return child;
  }

  // Messages recorded since the last call, optionally of one number only.
  std::vector<RecordedMessage> take(uint32_t only = 0) {
    std::vector<RecordedMessage> taken;
    for (const RecordedMessage& message : m_messages) {
      if (only == 0 || message.message == only) taken.push_back(message);
    }
    m_messages.clear();
    return taken;
  }

  std::vector<uint32_t> numbers(const std::vector<RecordedMessage>& messages) {
    std::vector<uint32_t> out;
    for (const RecordedMessage& message : messages) out.push_back(message.message);
    return out;
  }

  // Messages that every pointer and paint step brings and a test rarely asks about.
  std::vector<uint32_t> numbersWithout(const std::vector<RecordedMessage>& messages, std::vector<uint32_t> skip) {
    std::vector<uint32_t> out;
    for (const RecordedMessage& message : messages) {
      if (std::find(skip.begin(), skip.end(), message.message) == skip.end()) out.push_back(message.message);
    }
    return out;
  }

  // What the recording procedure answers instead of default processing, for
  // one message number; returns the answer.
  using Answer = intptr_t (*)(WindowSystemTest& test, Window*, uint32_t, uintptr_t, intptr_t);
  void answer(uint32_t message, Answer how) { m_answers.emplace_back(message, how); }

  static intptr_t recordingProc(Window* window, uint32_t message, uintptr_t first, intptr_t second) {
    WindowSystemTest* test = s_current;
    test->m_messages.push_back({window, message, first, second});
    for (const auto& [number, how] : test->m_answers) {
      if (number == message) return how(*test, window, message, first, second);
    }
    return defaultWindowProc(window, message, first, second);
  }

  uint16_t m_class = 0;
  std::vector<RecordedMessage> m_messages;
  std::vector<std::pair<uint32_t, Answer>> m_answers;

 private:
  static inline WindowSystemTest* s_current = nullptr;
  std::unique_ptr<HeadlessBackend> m_backend;
};
