#include "utilities/containers/linked_list.h"

// The lists are templates; this unit only checks that the header stands alone.
