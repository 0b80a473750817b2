#pragma once
/* Visibility of the library's entry points. The library is built with hidden
 * visibility; every exported class and function is marked OMBX_EXPORT. The C
 * header includes this one, so it stays plain C89. */

#define OMBX_EXPORT __attribute__((visibility("default")))
