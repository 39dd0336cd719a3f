/*
 * Runs an external generator process and follows it through a text file that the process writes.
 * run() counts the engines the settings ask for, starts the generator, polls the file's last line
 * and turns it into signals, then compares the count with the engine files on disk. It blocks its
 * thread until the process has ended or been told to end, and checks the shared stop flag around
 * each wait. Failures are sent as error(), and finished() closes the run in either case.
 */
#include "TrtGenTaskRun.h"

#include "FileIo.h"
#include "IniFile.h"
#include "Log.h"
#include "Paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <stdexcept>

namespace {

std::string enc(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Quotes are removed before splitting and blank parts are dropped, so "1, 4",,8 gives the entries
// 1, 4 and 8.
QStringList listEntries(std::string value) {
    value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
    QStringList out;
    for (const QString& part : QString::fromStdString(value).split(','))
        if (!part.trimmed().isEmpty())
            out << part.trimmed();
    return out;
}

// The last non-empty line of the progress file, trimmed; "" while it is empty.
QString lastLine(const QString& path) {
    const QString text =
        QString::fromUtf8(vorn::formats::readWholeFile(enc(path), vorn::formats::FileKind::GenProgress));
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    // SkipEmptyParts leaves lines made of spaces, hence the trimmed test while searching from the
    // end.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        if (!it->trimmed().isEmpty())
            return it->trimmed();
    return {};
}

} // namespace

TrtGenTaskConfig TrtGenTaskConfig::defaults(const QString& logFilePath) {
    TrtGenTaskConfig c;
    // The root is joined by plain concatenation, so it has to end with a separator.
    c.generatorPath = vorn::getInstallRootDir() + QStringLiteral("bin/zoroz-trt-generator");
    c.settingsPath = QDir(vorn::getSettingsDir()).filePath(QStringLiteral("trt_gen_lite.ini"));
    c.progressFilePath = vorn::getTrtGenProgressFilePath();
    c.logFilePath = logFilePath;
    c.modelsDir = vorn::getEngineModelsDir();
    return c;
}

TrtGenTaskRun::TrtGenTaskRun(TrtGenTaskConfig config, TrtGenSignals* signalsObject)
    : m_config(std::move(config))
    , m_signals(signalsObject) {
    // run() takes the existence of this file as the generator's first sign of life. A leftover one
    // would pass for that, and its last line would be read as new progress.
    if (QFileInfo::exists(m_config.progressFilePath) && !QFile::remove(m_config.progressFilePath))
        vorn::log::warning("Cannot remove the old progress file {}", m_config.progressFilePath);
    // Only logged here; run() reports the failure by signal when the process does not start.
    if (!QFileInfo(m_config.generatorPath).isFile())
        vorn::log::error("TRT gen exec path does not exist: {}", m_config.generatorPath);
}

// One engine is expected per model and batch size: if model a lists 1,4 and model b lists 8, the
// result is 3. A listed model without its own section or without the batch size key adds nothing.
int TrtGenTaskRun::countEnginesToGenerate(const QString& settingsPath) {
    const auto ini = vorn::formats::IniFile::load(enc(settingsPath), vorn::formats::FileKind::SettingsIni);
    int count = 0;
    for (const QString& model : listEntries(ini.get("tensorrt", "trt_gen_models"))) {
        const std::string section = model.toStdString();
        if (!ini.hasSection(section) || !ini.raw(section, "opt_batch_sizes"))
            continue;
        count += int(listEntries(ini.get(section, "opt_batch_sizes")).size());
    }
    return count;
}

int TrtGenTaskRun::countGeneratedEngines(const QString& modelsDir) {
    return int(QDir(modelsDir).entryList({QStringLiteral("*.engine")}, QDir::Files).size());
}

// Only a shortfall is an error; more files than expected pass. It emits and does not throw, so
// run() leaves its loop normally afterwards.
void TrtGenTaskRun::checkResult(int numModelToGen) {
    const int numGeneratedModels = countGeneratedEngines(m_config.modelsDir);
    if (numGeneratedModels < numModelToGen) {
        const QString msg =
            QStringLiteral("Failed to generate all models: %1/%2").arg(numGeneratedModels).arg(numModelToGen);
        vorn::log::error("{}", msg);
        emit m_signals->error(msg);
    }
}

void TrtGenTaskRun::run() {
    // Created inside run() so that the process object belongs to the pool thread, where the
    // waitFor calls drive it without an event loop.
    QProcess proc;
    bool started = false;
    try {
        const int numModelToGen = countEnginesToGenerate(m_config.settingsPath);
        vorn::log::info("Number of AI models to generate: {}", numModelToGen);

        if (!m_config.logFilePath.isEmpty()) {
            // Both channels go to the same file, and Append keeps one from truncating what the
            // other wrote.
            proc.setStandardOutputFile(m_config.logFilePath, QIODevice::Append);
            proc.setStandardErrorFile(m_config.logFilePath, QIODevice::Append);
        } else {
            proc.setStandardOutputFile(QProcess::nullDevice());
            proc.setStandardErrorFile(QProcess::nullDevice());
        }
        const QStringList args{"-s", m_config.settingsPath, "-l", m_config.progressFilePath};
        vorn::log::info("TRT gen command: {} {}", m_config.generatorPath, args.join(' '));
        proc.start(m_config.generatorPath, args);
        if (!proc.waitForStarted(30000))
            throw std::runtime_error("cannot start " + m_config.generatorPath.toStdString() + ": " +
                                     proc.errorString().toStdString());
        started = true;
        emit m_signals->started();
        QElapsedTimer clock;
        clock.start();

        QString handled;
        while (!m_stop->load()) {
            // The wait for the generator is the tick: it notices the exit at once.
            const bool exited =
                proc.state() == QProcess::NotRunning || proc.waitForFinished(m_config.pollIntervalMs);
            // The flag may have been set during the wait. Leaving here keeps a stopped run from
            // reporting a result.
            if (m_stop->load())
                break;
            m_polls->fetch_add(1);
            if (!QFileInfo::exists(m_config.progressFilePath)) {
                // The time counts from the successful start and matters only while the file does
                // not exist.
                if (clock.elapsed() > m_config.firstContactTimeoutMs)
                    throw std::runtime_error("Failed to communicate with the AI gen process.");
                // A generator that exited without writing the file goes on to the result check
                // instead of waiting for the timeout.
                if (!exited)
                    continue;
            }
            if (exited) {
                vorn::log::info("Trt Gen process completed");
                checkResult(numModelToGen);
                break;
            }
            const QString line = lastLine(m_config.progressFilePath);
            // The file is read anew on each tick, so an unchanged last line must not be reported
            // again.
            if (line.isEmpty() || line == handled)
                continue;
            handled = line;
            vorn::log::info("New Progress line: {}", line);
            const QStringList parts = line.split(':');
            bool ok = false;
            // "in_progress: 40" gives 40. A line without exactly one colon, or with no whole
            // number after it, leaves ok false and ends the run with an error.
            const int value = parts.size() == 2 ? parts[1].trimmed().toInt(&ok) : 0;
            if (!ok)
                throw std::runtime_error("Invalid progress line: " + line.toStdString());
            const QString status = parts[0];
            // Reported as a fixed 5, though the line still needs a valid number to get this far.
            if (status.contains(QLatin1String("started"))) {
                emit m_signals->progress(5);
            } else if (status.contains(QLatin1String("in_progress"))) {
                emit m_signals->progress(value);
            } else if (status.contains(QLatin1String("completed")) ||
                       status.contains(QLatin1String("error"))) {
                // Both words lead to the same check: the engine files on disk decide whether an
                // error is sent.
                checkResult(numModelToGen);
                break;
            }
        }
    } catch (const std::exception& e) {
        emit m_signals->progress(100);
        emit m_signals->error(QStringLiteral("AI model gen process failed: ") + QString::fromUtf8(e.what()));
    }
    // Reached after a stop, an exception or a final status line while the generator still runs. It
    // gets five seconds to end by itself before it is killed.
    if (started && proc.state() != QProcess::NotRunning) {
        proc.terminate();
        if (!proc.waitForFinished(5000)) {
            proc.kill();
            proc.waitForFinished(5000);
        }
    }
    // Must stay the last use of m_signals: on this signal TrtGenManager schedules the carrier for
    // deletion.
    emit m_signals->finished();
    vorn::log::info("TrtGenTaskRun: Finished");
}
