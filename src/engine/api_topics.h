#pragma once
// The installed path of engine/common/api_topics.h, kept for applications that
// include it by this name.
#include "engine/common/api_topics.h"
