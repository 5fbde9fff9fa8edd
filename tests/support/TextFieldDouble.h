// TextFieldDouble: a text layer for tests whose edit-text fields keep the
// codes of the characters typed into them (single bytes, or pairs of a
// double-byte code page), with the keys the fields were handed and the
// composition state the player set.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "movie/definitions/DefinitionRecord.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/TextFieldInput.h"
#include "runtime/memory/Memory.h"
#include "tests/support/MovieBuilder.h"
#include "text/KeyEvent.h"
#include "winplatform/os/CodePage.h"

class TextFieldDouble final : public TextFieldInput {
 public:
  // A key as a field was handed it.
  struct Key {
    int32_t code;
    bool special;
    bool operator==(const Key& other) const { return code == other.code && special == other.special; }
  };

  bool hasField(const DisplayNode& node) const override { return isField(node); }
  int32_t textLength(const DisplayNode& node) const override {
    auto found = texts.find(&node);
    return found != texts.end() ? static_cast<int32_t>(found->second.size()) : 0;
  }
  // Backspace takes the last character; any other special key goes
  // unused; a character is appended. With a pairing code page, a lead
  // byte waits for the next byte and the two make one character (lead
  // byte times 256 plus the trail byte), as typed code-page text does.
  bool handleKey(DisplayNode& node, const KeyEvent& event) override {
    keys.push_back({event.code, event.isSpecial()});
    std::vector<int32_t>& text = texts[&node];
    if (event.isSpecial()) {
      m_leadByte = 0;
      if (event.code != SpecialKey::kBackspace || text.empty()) return false;
      text.pop_back();
      return true;
    }
    if (m_leadByte != 0) {
      text.push_back(m_leadByte * 256 + event.code);
      m_leadByte = 0;
    } else if (pairingCodePage != 0 && event.code >= 0 && event.code <= 255 &&
               isCodePageLeadByte(pairingCodePage, static_cast<uint8_t>(event.code))) {
      m_leadByte = event.code;
    } else {
      text.push_back(event.code);
    }
    return true;
  }
  void setComposing(DisplayNode& node, bool composing) override {
    (void)node;
    composingChanges.push_back(composing);
  }
  // The codes in hexadecimal, so that a change of any code changes it.
  char* textSnapshot(const DisplayNode& node) const override {
    std::string out;
    auto found = texts.find(&node);
    if (found != texts.end()) {
      for (int32_t code : found->second) {
        char part[16];
        std::snprintf(part, sizeof part, "%X ", static_cast<unsigned>(code));
        out += part;
      }
    }
    auto* copy = static_cast<char*>(allocMemory(out.size() + 1));
    if (copy != nullptr) std::memcpy(copy, out.c_str(), out.size() + 1);
    return copy;
  }

  std::map<const DisplayNode*, std::vector<int32_t>> texts;
  std::vector<Key> keys;
  std::vector<bool> composingChanges;  //!< what the player said of a composition, in order
  uint32_t pairingCodePage = 0;  //!< 0: every byte is a character

  // The tag of an edit-text field with no font and no flags.
  static void defineField(MovieBuilder& builder, uint16_t id) {
    constexpr int32_t kTagEditText = 37;
    RecordWriter body;
    body.u16(id);
    body.rect(IntRect{0, 2000, 0, 400});
    body.u16(0);
    builder.tag(kTagEditText, body);
  }

 private:
  static bool isField(const DisplayNode& node) {
    return node.kindCode() == static_cast<uint8_t>(DefinitionKind::kEditText);
  }

  int32_t m_leadByte = 0;
};
