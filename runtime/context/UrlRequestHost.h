// UrlRequestHost: what the URL-request opcodes (queueing stream requests) ask of the layer that owns clips. The player answers it.
#pragma once

#include <cstdint>

class MovieInstance;

class UrlRequestHost {
 public:
 protected:
  ~UrlRequestHost() = default;
};
