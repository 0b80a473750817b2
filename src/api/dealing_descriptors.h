#pragma once
/*
 * The descriptors of direct dealing, notifications and queries are in
 * api/descriptors/dealing_descriptors.h; this path stays for the applications
 * that include it.
 */

#include "api/descriptors/dealing_descriptors.h"
