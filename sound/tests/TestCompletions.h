// Completion notices for tests: each says which sound it stands for and
// records its tag when it is deleted.
#pragma once

#include <cstdint>
#include <vector>

#include "sound/SoundCompletion.h"

class TestCompletion final : public SoundCompletion {
 public:
  TestCompletion(int32_t tag, std::vector<int32_t>* deleted) : tag(tag), m_deleted(deleted) {}
  ~TestCompletion() override { m_deleted->push_back(tag); }
  const int32_t tag;

 private:
  std::vector<int32_t>* m_deleted;
};

// Takes every notice from the queue in order, deleting each; their tags.
inline std::vector<int32_t> takeTags(SoundCompletionQueue& queue) {
  std::vector<int32_t> tags;
  while (SoundCompletion* completion = queue.takeFirst()) {
    tags.push_back(static_cast<TestCompletion*>(completion)->tag);
    delete completion;
  }
  return tags;
}
