// UrlLoadDispatcher: where the player hands a queued URL request once its
// target and URL are known: the network access check, the policy decision
// and the start of the load.
#pragma once

#include <cstdint>

class MovieInstance;
class Player;
class StreamRequest;
class Url;

class UrlLoadDispatcher {
 public:
  // What became of a request.
  enum class Outcome : uint8_t {
    kDone,        //!< served (a load started, a print ran): the player deletes the request
    kHandedOver,  //!< the dispatcher keeps the request (a decision pending) and deletes it itself
    kRefused,     //!< the access check refused it: its requesters hear of the failure
  };

  // Serves request for the resolved URL. target is the clip the request
  // names (by its target object or its path from the root) when the
  // running code may reach it; null otherwise, and for a window name.
  virtual Outcome dispatch(Player& player, StreamRequest& request, const Url& url, MovieInstance* target) = 0;

 protected:
  ~UrlLoadDispatcher() = default;
};

// The dispatcher of a player without network: print URLs print
// (Player::handlePrintUrl); every other request is refused.
class OfflineLoadDispatcher final : public UrlLoadDispatcher {
 public:
  Outcome dispatch(Player& player, StreamRequest& request, const Url& url, MovieInstance* target) override;
};
