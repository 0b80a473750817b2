#include "utilities/concurrency/hand_over_queue.h"

// The queue is a template; this unit only checks that the header stands alone.
