#pragma once
// ParameterLirvakWorker: the request side of the live-tuning server. It owns the socket
// transport and one thread that answers the queued requests one at a time through the set
// manager's data interface.
//
// Life: the owning set manager constructs it with itself, calls Start after each successful
// load (the first starts the server, later ones do nothing) and Stop before destroying it.
// Stop returns within about one poll cycle even with a client connected that never sends,
// never reads or never closes.
//
// What a reader of tuning data may observe while a client writes (command 6): each assignment
// is one SetValue call on the set manager, made under its module lock held shared, so a write
// never meets a reload or update half-way; but records are changed in place and readers that
// hold a record take no lock, so they see each member's new value as soon as it is written,
// the assignments of one request one after another (never all at once), and the elements of
// an array member one by one.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "tuning/livetuning/parameterlirvakcombase.h"
#include "tuning/parser/iparameterlivetuning.h"

class IParameterDataAPI;
class IParameterCustomCommandAPI;

class ParameterLirvakWorker : public IParameterLiveTuning {
public:
    static constexpr unsigned int kTextSize = 512;         // one text part of a request
    static constexpr unsigned int kBlockSize = 65535;      // response block of commands 4, 5, 6, 8
    static constexpr unsigned int kValueTextSize = 65525;  // value text of commands 5 and 6
    static constexpr unsigned int kCustomCapacity = 65523;
    static constexpr unsigned int kNameSize = 240;
    static constexpr unsigned int kShownText = 127;

    explicit ParameterLirvakWorker(IParameterDataAPI* dataAPI);
    // Stops the server when the owner has not, then destroys the transport.
    ~ParameterLirvakWorker() override;
    ParameterLirvakWorker(const ParameterLirvakWorker&) = delete;
    ParameterLirvakWorker& operator=(const ParameterLirvakWorker&) = delete;

    // Starts the worker thread, which starts the transport (socket, port search, its threads)
    // and then serves, so that the caller (a tuning-file load) does not wait for the server.
    // Nothing when running, after Stop, or without a data interface. What reports on the
    // server (GetPort, the queue figures) and Stop wait until the transport's start is done.
    void Start() override;
    // Stops the transport (its threads end, the sockets close), then joins the worker thread.
    // Safe to repeat.
    void Stop() override;

    // Installs the custom-command handler (not owned); none answers every custom command with
    // result 0. May be called at any time.
    void SetCustomCommandHandler(IParameterCustomCommandAPI* handler) { m_customHandler.store(handler); }
    // The port the server listens on; 0 when it is not listening.
    unsigned short GetPort() const;
    // What the transport's request and response queues hold now, and the most they have held.
    ParameterLirvakComBase::QueueFigures GetQueueLoad() const;
    ParameterLirvakComBase::QueueFigures GetQueuePeaks() const;
    // The opaque value that names this server to clients in place of any memory address.
    uint64_t GetInstanceHandle() const { return m_instanceHandle; }

    // Answers one whole request packet into the transport's write queue. Called by the worker
    // thread; callable directly only while the worker is not running.
    void HandleRequest(const unsigned char* packet, unsigned int length);

    // True when data is not null, length is above 0 and every byte is printable (32 to 126)
    // or NUL.
    static bool IsPrintable(const unsigned char* data, unsigned int length);

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

private:
    void ReadWorker();
    static void ReadFunction(void* self);
    // Returns once no start of the transport is under way.
    void WaitStarted() const;

    void ProcessDeviceInfo();
    void ProcessDataActiveModes();
    void ProcessDataControlValues();
    void ProcessDataTriggerValues();
    void ProcessDataModes(const unsigned char* packet, unsigned int length);
    void ProcessDataInfo(const unsigned char* packet, unsigned int length);
    void ProcessDataGetValues(const unsigned char* packet, unsigned int length);
    void ProcessDataSetValues(const unsigned char* packet, unsigned int length);
    void ProcessCustom(const unsigned char* packet, unsigned int length);

    // Commands 1, 2 and 7: the text an operation writes, in a short text response.
    void ProcessShortText(uint16_t command, unsigned int room, const char* recordFormat);
    // Commands 5 and 6 share their parsing and their response.
    void ProcessValues(const unsigned char* packet, unsigned int length, bool set);
    // One debug record; the texts it shows are cut to 127 characters by the caller.
    void LogQueued(const char* format, ...) __attribute__((format(printf, 2, 3)));

    IParameterDataAPI* m_dataAPI;
    ParameterLirvakComBase* m_com;
    std::atomic<bool> m_stop{false};
    int m_waitSeconds = 3;
    std::thread m_thread;
    mutable std::mutex m_startMutex;
    mutable std::condition_variable m_startedCondition;
    bool m_starting = false;  // the worker thread has not finished starting the transport
    std::atomic<IParameterCustomCommandAPI*> m_customHandler{nullptr};
    uint64_t m_instanceHandle;
};
