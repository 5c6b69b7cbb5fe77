// The run driver. Runs are not built yet: Execute does nothing and returns 0.
#include "sync/RunSync.h"

int RunSync() { return 0; }
