#include "support/sync_log.h"
