// The host context's colour-table cache, made by the renderer on first use.
#include "movie/HostContext.h"
#include "render/ColourTable.h"

namespace {

void freeCache(ColourTableCache* cache) { delete cache; }

}  // namespace

ColourTableCache* HostContext::colourTableCache() {
  if (m_colourTableCache.record == nullptr) {
    m_colourTableCache.record = new ColourTableCache;
    m_colourTableCache.release = freeCache;
  }
  return m_colourTableCache.record;
}
