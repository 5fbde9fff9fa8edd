// LoopbackPortNatives: opening, closing and asking loopback ports.
#include "builtins/HostedNatives.h"
#include "builtins/NativeHost.h"
#include "builtins/UtilityNatives.h"
#include "runtime/context/ScriptContext.h"
#include "runtime/memory/Memory.h"
#include "runtime/text/AtomTable.h"
#include "runtime/values/Numeric.h"

namespace {

// Opens, closes and asks loopback ports for script, using the host's list of open ports. The entry
// point reads the port from the first argument and picks the operation by method number. A request
// enters the list only once connected, and a request that gives no reply is removed again. Without
// a host, opening and closing give false and asking gives an empty text.
void openPort(NativeCall& call, NativeHost& host, int32_t port) {
  call.result.setBoolean(false);
  LoopbackPortList& ports = host.loopbackPorts();
  if (ports.find(port) != nullptr) return;
  LoopbackRequest* request = host.newLoopbackRequest();
  if (request == nullptr) return;
  // The list takes ownership only when adding succeeds; until then the request belongs to this
  // function, which must delete it.
  if (!request->connect(port) || !ports.add(port, request)) {
    delete request;
    return;
  }
  call.result.setBoolean(true);
}

void askPort(NativeCall& call, NativeHost& host, int32_t port) {
  ScriptContext& player = *call.player;
  char* reply = nullptr;
  if (LoopbackRequest* request = host.loopbackPorts().find(port)) {
    char* text = player.valueToCString(call.arguments[1]);
    reply = request->request(text);
    freeMemory(text);
    // Removing also deletes the request, so its pointer must not be used after this; the port has
    // to be opened anew before it can answer again.
    if (reply == nullptr) (void)host.loopbackPorts().remove(port);
  }
  call.result.setText(player.atoms(), reply != nullptr ? reply : "", player.runningVersion());
  freeMemory(reply);
}

}  // namespace

void loopbackPortNatives(NativeCall& call) { loopbackPortsWith(call, nativeHostOf(*call.player)); }

void loopbackPortsWith(NativeCall& call, NativeHost* host) {
  if (call.argumentCount < 1) return;
  ScriptContext& player = *call.player;
  const int32_t port = truncToInt32(player.toNumber(call.arguments[0]));
  switch (static_cast<LoopbackMethod>(call.methodIndex)) {
    case LoopbackMethod::kOpen:
      if (host == nullptr) {
        call.result.setBoolean(false);
        return;
      }
      return openPort(call, *host, port);
    case LoopbackMethod::kClose:
      call.result.setBoolean(host != nullptr && host->loopbackPorts().remove(port));
      return;
    case LoopbackMethod::kRequest:
      if (call.argumentCount < 2) return;
      if (host == nullptr) {
        call.result.setText(player.atoms(), "", player.runningVersion());
        return;
      }
      return askPort(call, *host, port);
    default:
      return;
  }
}
