// MovieOwner: what every player answers through its host context.
#include "movie/host/MovieOwner.h"

#include "movie/host/HostContext.h"

RandomGenerator& MovieOwner::randomSource() { return host().randomSource(); }
