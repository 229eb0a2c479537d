/* Where ID3D11Device1's methods sit in its table, read from the C declaration rather than counted by hand. */
#define COBJMACROS
#include "standins/d3d11shared/device_slots.h"

#include <d3d11_1.h>
#include <stddef.h>

const size_t standin_open_shared_resource1_slot = offsetof(ID3D11Device1Vtbl, OpenSharedResource1) / sizeof(void*);
