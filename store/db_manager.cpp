#include "store/db_manager.h"
