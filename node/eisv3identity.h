#pragma once
// The node's framework identity, copied from the create record once (Initialize): the session
// handle passed back in every framework call, the node's ids, the create flags as the framework
// gave them, the pipeline instance, the use case, the hardware version (0xMMmmss), the text that
// starts every message and the node's name.
#include <cstdint>

#include "platform/zubnodeinterface.h"

struct EISV3Identity {
    // The identity a create record gives; the name is "EISv3_<pipeline instance id>".
    static EISV3Identity FromCreateInfo(const ZubNodeCreateInfo& info);

    // The message prefix ("" without an identifier).
    const char* Identifier() const { return m_pNodeIdentifier != nullptr ? m_pNodeIdentifier : ""; }

    ZubHandle m_hSession = nullptr;
    uint32_t m_nodeId = 0;
    uint32_t m_nodeInstanceId = 0;
    uint32_t m_createFlags = 0;
    uint32_t m_pipelineInstanceId = 0;
    uint32_t m_usecaseMode = 0;
    uint32_t m_zorvaVersion = 0;
    const char* m_pNodeIdentifier = nullptr;
    char m_nodeName[64] = {};
};
