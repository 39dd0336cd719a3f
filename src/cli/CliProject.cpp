/*
 * Gives the commands a project opened by name, a failure code for a run, and a wait for pool work.
 * Failures to open are written to the context's error stream, so a caller that gets null need only
 * return its exit status.
 */
#include "CliProject.h"

#include "BaseRunData.h"
#include "CliCommand.h"
#include "GuiThread.h"
#include "McAppManager.h"
#include "McProjectManager.h"
#include "ProjectFolderName.h"

#include <QRegularExpression>
#include <QThreadPool>

#include <ostream>

namespace vorn::cli {

std::string text(const QString& s) {
    return s.toStdString();
}

McProject* openProjectByName(const QString& name, CliContext& ctx) {
    if (!vorn::isValidProjectFolderName(name)) {
        ctx.err << "vornia-cli: '" << text(name) << "' is not a project name (a plain folder name)\n";
        return nullptr;
    }
    // The project manager loads the project's takes and videos when the project becomes active, as in
    // the application: it must exist before the project opens.
    McProjectManager::Instance();
    McAppManager* app = McAppManager::Instance();
    QString reason;
    // Without a receiver object the lambda runs directly in the emitting thread, so a reason
    // emitted during openProject() is there when it returns. It writes to a local variable, hence
    // the disconnect before this function ends.
    const auto conn = QObject::connect(app, &McAppManager::projectOpenFailed,
                                       [&reason](const QString& why) { reason = why; });
    const bool opened = app->openProject(name);
    QObject::disconnect(conn);
    if (!opened || !app->getProject()) {
        ctx.err << "vornia-cli: cannot open project " << text(name) << ": "
                << text(reason.isEmpty() ? QStringLiteral("see the log") : reason) << '\n';
        return nullptr;
    }
    return app->getProject();
}

QString failureCode(const BaseRunData* run, const QString& message) {
    if (run && !run->getErrorCode().isEmpty())
        return run->getErrorCode();
    // Matches anywhere in the message and takes the first hit, such as "VN_123_456_7890"; the word
    // boundaries reject a longer last group like "78901".
    static const QRegularExpression code(QStringLiteral("\\bVN_\\d{3}_\\d{3}_\\d{4}\\b"));
    const QRegularExpressionMatch m = code.match(message);
    return m.hasMatch() ? m.captured() : QString();
}

void settleBackgroundWork() {
    vorn::GuiThread::waitForPool(QThreadPool::globalInstance());
}

} // namespace vorn::cli
