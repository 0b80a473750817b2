#pragma once
/*
 * The descriptors of orders, markets, two-way orders and decoding are in
 * api/descriptors/core_descriptors.h; this path stays for the applications
 * that include it.
 */

#include "api/descriptors/core_descriptors.h"
