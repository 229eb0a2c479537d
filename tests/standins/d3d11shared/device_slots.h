#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

extern const size_t standin_open_shared_resource1_slot;

#ifdef __cplusplus
}
#endif
