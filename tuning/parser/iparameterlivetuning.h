#pragma once
// IParameterLiveTuning: the live-tuning service a set manager may own. The set manager starts it
// after each successful load, and stops and deletes it when it goes.
class IParameterLiveTuning {
public:
    virtual ~IParameterLiveTuning() = default;
    // Starts the service; nothing when it already runs.
    virtual void Start() = 0;
    // Stops the service; safe to repeat.
    virtual void Stop() = 0;
};
