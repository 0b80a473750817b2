#pragma once
// The installed path of engine/common/application_property_facade.h, kept for applications that
// include it by this name.
#include "engine/common/application_property_facade.h"
