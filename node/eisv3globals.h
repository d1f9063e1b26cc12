#pragma once
// Process-wide values of the node library: the framework's node-interface table the node calls
// through, and the vendor tags it resolved.
#include <cstdint>

#include "node/eisv3nodetypes.h"
#include "platform/zubnodeinterface.h"

extern ZubNodeInterface g_ZubNodeInterface;
extern uint32_t g_vendorTagBase;
extern "C" {
extern uint32_t g_vendorTagId[NumEISV3VendorTags];
}
extern const ZubVendorTagInfo g_VendorTagInfoEISV3Node;
