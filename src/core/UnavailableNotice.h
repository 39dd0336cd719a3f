#pragma once
// Services whose back end is not part of this build yet still answer QML as an unavailable service
// does; each says so in the log once, the first time it is asked to do something.

#include "Log.h"

#include <atomic>
#include <string>

namespace vorn {

class UnavailableNotice {
public:
    explicit UnavailableNotice(std::string serviceName)
        : m_name(std::move(serviceName)) {}
    void note() {
        if (!m_logged.exchange(true))
            log::warning("{} is not available yet", m_name);
    }
    bool logged() const { return m_logged; }

private:
    std::string m_name;
    std::atomic<bool> m_logged{false};
};

} // namespace vorn
