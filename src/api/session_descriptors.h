#pragma once
/*
 * The descriptors of identification, logins, users and services are in
 * api/descriptors/session_descriptors.h; this path stays for the applications
 * that include it.
 */

#include "api/descriptors/session_descriptors.h"
