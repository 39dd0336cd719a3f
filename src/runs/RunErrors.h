#pragma once
// The errors that stop run work: a failed take check, a stop asked by the user, and a quit asked by the
// application or the manager (which leaves the run's status as it is).

#include <QString>

#include <stdexcept>

class McTakeRunCheckError : public std::invalid_argument {
public:
    explicit McTakeRunCheckError(const QString& message)
        : std::invalid_argument(message.toStdString())
        , m_msg(message) {}
    const QString& msg() const { return m_msg; }

private:
    QString m_msg;
};

class McAbortJobException : public std::runtime_error {
public:
    explicit McAbortJobException(const std::string& what = "Job aborted")
        : std::runtime_error(what) {}
};

class McExitJobEventException : public std::runtime_error {
public:
    explicit McExitJobEventException(const std::string& what = "Job exit requested")
        : std::runtime_error(what) {}
};
