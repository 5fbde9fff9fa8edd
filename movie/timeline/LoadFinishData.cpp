// MovieInstance: the bytes of a load that is not this timeline's movie:
// collected in the data buffer (or handed to the target's stream), counted
// on an object target, and read back as text.
#include <cstring>

#include "movie/display/StageView.h"
#include "movie/host/HostContextTexts.h"
#include "movie/host/MovieOwner.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/StreamLoaderTargets.h"
#include "net/SecurityContext.h"
#include "net/SecurityManager.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/TextEncoding.h"

namespace {

// Room added past what a growing buffer must hold, so that a run of small
// chunks does not copy the buffer each time.
constexpr int32_t kTargetDataSlack = 2049;

// A new zero-terminated copy of length bytes; null when memory fails.
char* copyText(const uint8_t* bytes, int32_t length) {
  char* text = static_cast<char*>(allocMemory(static_cast<size_t>(length) + 1));
  if (text == nullptr) return nullptr;
  if (length > 0) std::memcpy(text, bytes, static_cast<size_t>(length));
  text[length] = 0;
  return text;
}

}  // namespace

void MovieInstance::receiveTargetData(const uint8_t* bytes, int32_t length) {
  if (m_loadState == kLoadNoMemory) return;
  // The loader's script face acts under the context of data from its URL.
  if (m_securityContext == nullptr) {
    giveMediaContext(m_requesterContext != nullptr ? m_requesterContext->movieVersion() : 0);
    giveScriptObjectContext();
  }
  if (m_streamToObject) {
    // The object's stream takes the bytes as they come; none are kept.
    LoadTargetHooks* hooks = loadTargetHooks();
    if (hooks != nullptr && m_loadTarget.isObject()) hooks->receiveTargetData(*this, bytes, length);
    return;
  }
  if (!appendTargetData(bytes, length)) {
    // A load that lost bytes would hand its target a wrong text: it keeps
    // nothing and ends as though no data came.
    freeTargetData();
    m_loadState = kLoadNoMemory;
    return;
  }
  if (m_policyLoad || !m_loadTarget.isObject()) return;
  ScriptObject* object = static_cast<ScriptObject*>(m_loadTarget.countedObject());
  MovieOwner* owner = MovieOwner::of(object->scriptContext());
  if (owner == nullptr) return;
  // A property that memory could not hold is not set; the load goes on.
  (void)object->putByCString(kBytesLoadedPropertyName, owner->numberValue(m_bytesReceived), kBytesTotalPropertyFlags);
}

// The buffer always keeps a byte past the data for the terminator.
bool MovieInstance::appendTargetData(const uint8_t* bytes, int32_t length) {
  const int64_t needed = static_cast<int64_t>(m_bytesReceived) + length;
  if (needed > m_targetDataCapacity || m_data == nullptr) {
    const int64_t capacity = needed + kTargetDataSlack;
    if (capacity >= INT32_MAX) return false;
    uint8_t* larger = static_cast<uint8_t*>(allocMemory(static_cast<size_t>(capacity) + 1));
    if (larger == nullptr) return false;
    if (m_data != nullptr && m_bytesReceived > 0) std::memcpy(larger, m_data, static_cast<size_t>(m_bytesReceived));
    freeMemory(m_data);
    m_data = larger;
    m_targetDataCapacity = static_cast<int32_t>(capacity);
  }
  std::memcpy(m_data + m_bytesReceived, bytes, static_cast<size_t>(length));
  m_bytesReceived += length;
  m_data[m_bytesReceived] = 0;
  m_dataLength = m_bytesReceived;
  return true;
}

void MovieInstance::freeTargetData() {
  // Collected data feeds no reader and is never shared, so it goes at once.
  freeMemory(m_data);
  m_data = nullptr;
  m_targetDataCapacity = 0;
  m_dataLength = -1;
  m_bytesReceived = 0;
}

char* MovieInstance::loadedDataAsText(LoadedTextUse use) const {
  if (m_data == nullptr) return nullptr;
  const uint8_t* bytes = m_data;
  const int32_t length = m_bytesReceived;
  // A zero among the first two bytes is text, not a mark.
  const bool markable = length >= 2 && bytes[0] != 0 && bytes[1] != 0;
  if (markable && length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    return copyText(bytes + 3, length - 3);
  }
  const bool bigEndian = markable && bytes[0] == 0xFE && bytes[1] == 0xFF;
  const bool littleEndian = markable && bytes[0] == 0xFF && bytes[1] == 0xFE;
  if (bigEndian || littleEndian) {
    // The units after the mark, closed by a zero unit; an odd last byte
    // gets a zero partner first, so the closing unit is always whole.
    const int32_t unitBytes = length - 2;
    uint8_t* units = static_cast<uint8_t*>(allocMemory(static_cast<size_t>(unitBytes) + 3));
    if (units == nullptr) return nullptr;
    std::memcpy(units, bytes + 2, static_cast<size_t>(unitBytes));
    std::memset(units + unitBytes, 0, 3);
    const TextEncoding encoding = bigEndian ? TextEncoding::kUtf16BigEndian : TextEncoding::kUtf16LittleEndian;
    char* text = decodeTextToUtf8(units, static_cast<int32_t>(encoding));
    freeMemory(units);
    return text;
  }
  LoadHost* host = m_stage != nullptr ? &m_stage->runState().loadHost() : nullptr;
  const bool codePage = host != nullptr && host->loadedVariablesCodePage() == SystemCodePageSwitch::kOn;
  // Variables are converted pair by pair as they are decoded (the decoder
  // takes the same switch), so their text stays as it came: converting
  // the whole first would let a converted byte read as '&' or '='.
  if (codePage && use == LoadedTextUse::kText) {
    char* text = multiByteToUtf8(reinterpret_cast<const char*>(bytes), static_cast<int32_t>(TextEncoding::kSystemCodePage));
    if (text != nullptr) host->noteLoadedTextConverted();
    return text;
  }
  return copyText(bytes, length);
}
