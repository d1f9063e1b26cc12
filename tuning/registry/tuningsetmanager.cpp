#include "tuning/registry/tuningsetmanager.h"

#include "tuning/livetuning/parameterlirvakworker.h"
#include "tuning/parser/parametermodule.h"
#include "tuning/registry/registerednames.h"

#define TSM_LOG(level, ...) \
    ParameterLogging::Write(this, ParameterLogging::level, __FILE__, __LINE__, __VA_ARGS__)

TuningSetManager::TuningSetManager() : TuningSetManager(true) {}

TuningSetManager::TuningSetManager(bool liveTuning) {
    m_maxCachedModes = 17;
    m_allowLazyFile = true;
    m_logError = true;
    m_logWarning = true;
    m_logDebug = false;
    if (liveTuning) CreateLiveTuning();
    // Registration order is the order of the data file. The build checks that a generated
    // class backs every name there; one without would be left out.
    {
        ParameterMutexLock lock(&m_moduleMutex, false);
        DefaultModuleMap.reserve(zub::registry::kRegisteredNameCount);
        for (unsigned int i = 0; i < zub::registry::kRegisteredNameCount; ++i) {
            const zub::records::RegistryRow* row = zub::registry::GeneratedRowAt(i);
            if (row == nullptr) continue;
            AddModuleHeld(row->prototype(zub::registry::kRegisteredNames[i].name));
        }
    }
    TSM_LOG(LogDebug, "TuningSetManager constructed: %s\n", kParserBanner);
}

TuningSetManager::~TuningSetManager() {
    // The worker reads through this manager and logs through it: it stops before anything else.
    StopLiveTuning();
    TSM_LOG(LogDebug, "TuningSetManager deleting\n");
    ClearRegistry();
}

void TuningSetManager::CreateLiveTuning() {
    m_liveTuningWorker = new ParameterLirvakWorker(static_cast<IParameterDataAPI*>(this));
}

void TuningSetManager::StopLiveTuning() {
    if (m_liveTuningWorker == nullptr) return;
    m_liveTuningWorker->Stop();
    delete m_liveTuningWorker;
    m_liveTuningWorker = nullptr;
}

unsigned short TuningSetManager::GetLiveTuningPort() const {
    // The worker is the one CreateLiveTuning made.
    const auto* worker = static_cast<const ParameterLirvakWorker*>(m_liveTuningWorker);
    return worker != nullptr ? worker->GetPort() : 0;
}

RegistrySetManager* TuningSetManager::MakeUpdateManager() {
    return new TuningSetManager(false);
}

bool TuningSetManager::UpdateBinaryParameters(unsigned char* buffer, unsigned long length) {
    return UpdateFromBuffer(buffer, length, &TuningSetManager::MakeUpdateManager);
}
