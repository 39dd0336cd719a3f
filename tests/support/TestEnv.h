#pragma once
// A private per-user world for one test: HOME, the XDG folders and the temporary folder point into a
// QTemporaryDir, so that nothing a test writes reaches the real user's folders.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace vorn::test {

class TestEnv {
public:
    TestEnv();
    ~TestEnv();
    TestEnv(const TestEnv&) = delete;
    TestEnv& operator=(const TestEnv&) = delete;

    QString home() const { return m_dir.path() + "/home"; }
    QString path(const QString& rel) const { return m_dir.path() + "/" + rel; }
    bool isValid() const { return m_dir.isValid(); }

private:
    QTemporaryDir m_dir;
    QStringList m_saved;
};

// Collects what the root logger writes while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    bool contains(const QString& text) const;
    void clear();

private:
    struct Impl;
    Impl* d;
};

// Writes a text file (folders created); returns false when it could not be written.
bool writeTextFile(const QString& path, const QByteArray& content);
QByteArray readFile(const QString& path);

// Runs Debian's python3 (the one with NumPy and h5py) on a script; returns its exit status and fills
// stdout/stderr. Fails the test when the interpreter cannot start.
int runPython(const QString& script, const QStringList& args = {}, QByteArray* out = nullptr,
              QByteArray* err = nullptr, int timeoutMs = 120000);

// The peak resident size of this process in kB (VmHWM), and a fresh start of that peak, so that a test
// can tell how much one step made the process grow.
qint64 peakResidentKb();
void resetPeakResident();

QString sourcePath(const QString& rel); // a path inside the source tree
QString binPath(const QString& rel);    // a path beside the built binaries

} // namespace vorn::test
