// TickServices: the per-tick passes of the media, network, timer and print
// services that the player's tick drives, and the set a player has while
// none of those services exists.
#pragma once

#include <cstdint>

class Player;

// The tick calls these in its own order; each pass runs on the window's
// thread, outside any interpreter run, and may run script of its own. The
// player holds one set (Player::setTickServices); it does not own it.
class TickServices {
 public:
  virtual ~TickServices() = default;

  // The capture devices and audio streams are polled, the settings panel
  // ticks, finished network sessions are reaped, and every open media
  // connection handles its commands and shared-data messages (an ended one
  // that does not persist goes) and gets its end-of-tick call. True when
  // one of them wants the stage redrawn.
  virtual bool pollMediaAndNetwork(Player& player) = 0;
  // The local channels are polled and the file transfer's pending events
  // are delivered.
  virtual void pollLocalChannelsAndTransfers(Player& player) = 0;
  // The built-in classes' interval timers: a tick between two frames, and
  // the tick of a frame (after the timelines stepped).
  virtual void serviceTimersBetweenFrames(Player& player) = 0;
  virtual void serviceTimersOnFrame(Player& player) = 0;
  // The shared-data objects' per-tick pass, and every connection's batch
  // of remote calls is sent.
  virtual void serviceSharedDataAndRemoteCalls(Player& player) = 0;
  // The policy-file loads that wait to start are started.
  virtual void startPendingPolicyLoads(Player& player) = 0;
  // A print job that script asked to end is ended.
  virtual void endPendingPrintJob(Player& player) = 0;
};

// The services of a player that has no capture device, audio stream,
// network session, media connection, local channel, file transfer, shared
// data, policy load, print job or interval timer: every pass does nothing
// and no pass asks for a redraw.
class NoTickServices final : public TickServices {
 public:
  bool pollMediaAndNetwork(Player&) override { return false; }
  void pollLocalChannelsAndTransfers(Player&) override {}
  void serviceTimersBetweenFrames(Player&) override {}
  void serviceTimersOnFrame(Player&) override {}
  void serviceSharedDataAndRemoteCalls(Player&) override {}
  void startPendingPolicyLoads(Player&) override {}
  void endPendingPrintJob(Player&) override {}
};
