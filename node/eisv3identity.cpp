#include "node/eisv3identity.h"

#include "platform/vexoosutils.h"

EISV3Identity EISV3Identity::FromCreateInfo(const ZubNodeCreateInfo& info) {
    EISV3Identity identity;
    identity.m_hSession = info.hSession;
    identity.m_nodeId = info.nodeId;
    identity.m_nodeInstanceId = info.nodeInstanceId;
    identity.m_usecaseMode = info.usecaseMode;
    identity.m_zorvaVersion = info.zorvaVersion;
    identity.m_createFlags = info.nodeFlags;
    identity.m_pipelineInstanceId = info.pipelineId;
    identity.m_pNodeIdentifier = info.pNodeIdentifier;
    Vexo::OsUtils::SNPrintF(identity.m_nodeName, sizeof identity.m_nodeName, "EISv3_%d", identity.m_pipelineInstanceId);
    return identity;
}
