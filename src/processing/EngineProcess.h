#pragma once
// The engine process of one local run: the engine launcher run with the engine's Python, its progress
// messages read from an inherited pipe into a queue that the job takes from without waiting.

#include <QProcess>
#include <QString>

#include <nlohmann/json.hpp>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace vorn::processing {

struct EngineProcessArgs {
    QString python;   // the engine's Python
    QString launcher; // engine/engine_host.py
    QString takeType; // "Extrinsic" or "Action"
    QString runDir;
    QString settingsPath;
    QString errorTables; // empty: the launcher's default beside it
    QString logSettings; // empty: the launcher's default
    QString runToken;    // put into the engine's environment as VORN_RUN_TOKEN; its programs inherit it
};

inline constexpr const char* RunTokenVariable = "VORN_RUN_TOKEN";

class EngineProcess {
public:
    EngineProcess() = default;
    ~EngineProcess();
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    // Starts the launcher with OPENBLAS_NUM_THREADS=4 and the pipe's write end as its descriptor 3;
    // its standard output and error go to "<run>/log/engine_console.log". Throws std::runtime_error.
    void start(const EngineProcessArgs& args);

    // The oldest message not taken yet, without waiting; a line that is not a JSON object becomes a
    // "FAILED" message naming it.
    std::optional<nlohmann::json> takeMessage();
    // The launcher and everything holding the pipe have gone and every message has been taken.
    bool drained();
    qint64 pid() const { return m_pid; }
    bool isStarted() const { return m_process != nullptr; }

    // Ends the launcher (terminate, then kill) and waits for it and the reader.
    void terminate();

private:
    void readLoop(int fd);

    std::unique_ptr<QProcess> m_process;
    qint64 m_pid = 0;
    std::thread m_reader;
    std::mutex m_mutex;
    std::deque<nlohmann::json> m_queue;
    std::atomic_bool m_eof{false};
    int m_wakeFds[2] = {-1, -1}; // lets terminate() stop the reader of a pipe that a stray child holds
};

} // namespace vorn::processing
