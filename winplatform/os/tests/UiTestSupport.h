// A headless window system for the menu and dialog tests: the backend, an
// owner window that records what it is sent, and a scripted automation hook.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "winplatform/os/HeadlessBackend.h"
#include "winplatform/os/MessageQueue.h"
#include "winplatform/os/UiAutomation.h"
#include "winplatform/os/Window.h"

// What the owner window was sent or posted, in order.
struct RecordedMessage {
  uint32_t message;
  uintptr_t first;
  intptr_t second;
};

class UiTestWindows : public testing::Test {
 protected:
  void SetUp() override {
    setPlatformBackend(&m_backend);
    recorded().clear();
    onMessage() = nullptr;
    WindowClass ownerClass;
    ownerClass.procedure = ownerProc;
    ownerClass.name = "ui test owner";
    m_ownerClass = registerWindowClass(ownerClass);
    ASSERT_NE(m_ownerClass, 0);
    WinRect rect{100, 100, 500, 400};
    m_owner = createWindow(m_ownerClass, "owner", kStyleOverlappedWindow | kStyleVisible, &rect, nullptr);
    ASSERT_NE(m_owner, nullptr);
    (void)pumpPendingMessages();
    recorded().clear();
  }

  void TearDown() override {
    setUiAutomation(nullptr);
    if (isWindow(m_owner)) destroyWindow(m_owner);
    (void)pumpPendingMessages();
    unregisterWindowClass(m_ownerClass);
    onMessage() = nullptr;
    setPlatformBackend(nullptr);
  }

  // The messages of one kind the owner got.
  static std::vector<RecordedMessage> messagesOf(uint32_t message) {
    std::vector<RecordedMessage> out;
    for (const RecordedMessage& m : recorded()) {
      if (m.message == message) out.push_back(m);
    }
    return out;
  }

  // The command ids posted or sent to the owner, after the queue ran.
  static std::vector<int32_t> commands() {
    (void)pumpPendingMessages();
    std::vector<int32_t> ids;
    for (const RecordedMessage& m : messagesOf(kMsgCommand)) ids.push_back(static_cast<int32_t>(lowWord(m.first)));
    return ids;
  }

  static std::vector<RecordedMessage>& recorded() {
    static std::vector<RecordedMessage> messages;
    return messages;
  }

  // Called for every message the owner gets, before it is recorded.
  static std::function<void(Window*, uint32_t, uintptr_t, intptr_t)>& onMessage() {
    static std::function<void(Window*, uint32_t, uintptr_t, intptr_t)> hook;
    return hook;
  }

  static intptr_t ownerProc(Window* window, uint32_t message, uintptr_t first, intptr_t second) {
    if (onMessage()) onMessage()(window, message, first, second);
    if (message == kMsgCommand || message == kMsgMenuSelect || message == kMsgUser) {
      recorded().push_back({message, first, second});
    }
    return defaultWindowProc(window, message, first, second);
  }

  HeadlessBackend m_backend;
  uint16_t m_ownerClass = 0;
  Window* m_owner = nullptr;
};

// An automation hook whose answers the test sets as functions.
struct ScriptedAutomation : UiAutomation {
  std::function<AutomationAnswer(Menu*, Window*, int32_t*)> popup;
  std::function<AutomationAnswer(Window*, int32_t)> dialog;
  std::function<AutomationAnswer(const char*, const char*, uint32_t, int32_t*)> box;
  std::function<AutomationAnswer(const char*, std::string*, bool*)> file;

  AutomationAnswer answerPopupMenu(Menu* menu, Window* owner, int32_t* command) override {
    return popup ? popup(menu, owner, command) : AutomationAnswer::kInteract;
  }
  AutomationAnswer dialogOpened(Window* dialogWindow, int32_t templateId) override {
    return dialog ? dialog(dialogWindow, templateId) : AutomationAnswer::kInteract;
  }
  AutomationAnswer answerMessageBox(Window*, const char* text, const char* caption, uint32_t style,
                                    int32_t* result) override {
    return box ? box(text, caption, style, result) : AutomationAnswer::kInteract;
  }
  AutomationAnswer answerFileChooser(Window*, const char* filter, std::string* path, bool* chosen) override {
    return file ? file(filter, path, chosen) : AutomationAnswer::kInteract;
  }
};
