#pragma once
/*
 * The descriptors of the product-specific order information are in
 * api/descriptors/order_info_descriptors.h; this path stays for the applications
 * that include it.
 */

#include "api/descriptors/order_info_descriptors.h"
