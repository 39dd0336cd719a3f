#pragma once
// The engine's default parameters per operation name, which run preparation adds for operations that a
// settings template lists without parameters. The defaults belong to the engine, so they are asked of
// the engine launcher ("engine_host.py catalogue"), once per process; the answer is kept and shared.

#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace vorn::processing {

class EngineSettingsCatalogue {
public:
    EngineSettingsCatalogue() = default;
    // From the launcher's answer: {"operations": {name: {defaults}}, "errors": {...}}. Throws
    // std::runtime_error when it is not of that form.
    static EngineSettingsCatalogue fromLauncherAnswer(const nlohmann::ordered_json& answer);

    // The defaults of an operation, or null when the engine has none for it.
    const nlohmann::ordered_json* find(const std::string& opsName) const;
    bool isEmpty() const { return m_operations.empty(); }
    std::size_t size() const { return m_operations.size(); }

    // The process-wide catalogue: asked of the launcher on first use, from any thread (callers wait for
    // the one query). A failed query is logged and gives an empty catalogue that is not kept, so that
    // the next run asks again (the engine may have been installed meanwhile).
    static std::shared_ptr<const EngineSettingsCatalogue> processCatalogue();
    // Runs "<python> <launcher> catalogue" and reads its answer; throws std::runtime_error with the
    // launcher's own words on failure.
    static EngineSettingsCatalogue query(const QString& python, const QString& launcher, int timeoutMs);

private:
    nlohmann::ordered_json m_operations = nlohmann::ordered_json::object();
};

} // namespace vorn::processing
