// NativeHost: what the built-in classes ask of the layers above them (the
// player and its host): redraws, the clipboard, the hosting page, loopback
// ports, the markup entities and code-page switch, and the class alias
// table of the running security context.
#pragma once

#include <cstdint>


class AtomMap;
class ScriptContext;

// One connection to a port on this machine that answers each text sent
// with a reply text.
class LoopbackRequest {
 public:
  virtual ~LoopbackRequest() = default;
  // Connects to the port; false when nothing answers there.
  [[nodiscard]] virtual bool connect(int32_t port) = 0;
  // Sends text and waits for the reply, a new allocMemory text the caller
  // frees; null when the exchange failed.
  [[nodiscard]] virtual char* request(const char* text) = 0;
};

// The loopback ports a player holds open, each with its request (owned).
class LoopbackPortList {
 public:
  LoopbackPortList() = default;
  ~LoopbackPortList();
  LoopbackPortList(const LoopbackPortList&) = delete;
  LoopbackPortList& operator=(const LoopbackPortList&) = delete;

  // The request of an open port, or null.
  LoopbackRequest* find(int32_t port) const;
  // Takes request for port; false (request not taken) when memory fails.
  [[nodiscard]] bool add(int32_t port, LoopbackRequest* request);
  // Deletes the port's request and forgets the port; false when not open.
  bool remove(int32_t port);
  int32_t count() const { return m_count; }

 private:
  struct Entry {
    int32_t port;
    LoopbackRequest* request;
  };
  Entry* m_entries = nullptr;  //!< allocMemory, exactly m_count entries
  int32_t m_count = 0;
};

// The status of the hosting page's address: only kGiven carries one.
enum class HostPageStatus : int32_t { kGiven = 0, kNoPage = 1 };
// Whether the page address asked for is the alternate one.
enum class HostPageForm : uint8_t { kPrimary, kAlternate };

// The player implements it; a player that does not leaves the natives that
// need it at their refusing results (see nativeHostOf).
class NativeHost {
 public:
  // Sets the redraw request flag: the player asks its host for a redraw
  // once the running event handler or timer returns.
  virtual void setRedrawRequest() = 0;
  // Puts text (of the movie version's encoding) on the clipboard.
  virtual void copyTextToClipboard(const char* text, int movieVersion) = 0;
  // The address of the page that hosts the player into *url (a new
  // allocMemory text, or null); the status says whether there is one.
  virtual HostPageStatus hostPageContext(HostPageForm form, char** url) = 0;
  // A new unconnected loopback request, or null.
  [[nodiscard]] virtual LoopbackRequest* newLoopbackRequest() = 0;
  // The player's open loopback ports.
  virtual LoopbackPortList& loopbackPorts() = 0;
  // The entity table of the host's text services, in the form the markup
  // tokenizer reads (text/MarkupEntities.h).
  virtual const char* markupEntities() = 0;
  // Whether external text of version-6 movies is in the system code page.
  virtual bool systemCodePageSwitch() = 0;
  // The class alias table (name to constructor, a map of the counted
  // variant) of the current security context; null when there is no
  // context or no table.
  virtual AtomMap* classAliasTable() = 0;

 protected:
  ~NativeHost() = default;
};

// The host of a script context: the player when it implements NativeHost,
// else null.
NativeHost* nativeHostOf(ScriptContext& context);
