#pragma once
// The error codes of the library, by name: KVATUErrorCode. The list is the C
// interface's (api/descriptors/command_codes.h), so that applications in C
// and the library read the same names. 10001-10019 belong to the utilities
// and the socket layer, 20001-20010 to the message layer; the codes below
// 1000 are the status codes that the exported functions return and that
// command statuses carry. A code names a family of failures; the text of
// each error says which one happened.

#include "api/descriptors/command_codes.h"
