// Drives the real application through its QML objects, the way a user would go through the project
// screens. Loaded into the unchanged program with LD_PRELOAD: it hooks in when the application object
// is made and then works only through the window's objects (found by objectName), typed keys and the
// functions the QML offers, so the program under test is the one users run.
//
// VORN_SMOKE_SCENARIO: "first-start" (new-project dialog, two projects created, closing) or
// "second-start" (launch dialog, a recent project opened, closing). VORN_SMOKE_REPORT: a file that
// gets one line per checked step ("OK ...", "FAIL ...", finally "DONE"). VORN_SMOKE_SHOTS: a folder
// for screenshots (optional).
#include "WindowDriver.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>

namespace {

class SmokeDriver : public WindowDriver {
public:
    SmokeDriver() {
        if (m_scenario == QLatin1String("first-start"))
            planFirstStart();
        else if (m_scenario == QLatin1String("second-start"))
            planSecondStart();
        else
            fail(QStringLiteral("unknown scenario '%1'").arg(m_scenario));
        start();
    }

private:
    // The project window is complete once the title names the project and the header with its tool
    // bar has been made for it: the title changes at once when a project opens, the header is made
    // anew a moment later (after the window has taken the new project).
    bool projectWindowShown(const QString& name) const {
        return title() == projectTitle(name) && prop("projectHeader", "active").toBool() &&
               prop("projectToolBar", "visible").toBool();
    }

    void checkProjectWindow() {
        check(obj("leftPane") && obj("viewportPane") && obj("takeDetailSplit"),
              QStringLiteral("three panes"));
        check(prop("projectHeader", "active").toBool(), QStringLiteral("project header shown"));
        check(prop("projectToolBar", "visible").toBool(), QStringLiteral("tool bar shown"));
    }

    QStringList recentNamesFromMenu() {
        QObject* menu = obj("recentMenu");
        if (!menu)
            return {};
        QMetaObject::invokeMethod(obj("fileMenu"), "open");
        QMetaObject::invokeMethod(menu, "open");
        const QStringList names = prop("mainMenu", "recentProjectNames").toStringList();
        QMetaObject::invokeMethod(menu, "close");
        QMetaObject::invokeMethod(obj("fileMenu"), "close");
        return names;
    }

    void closingSteps() {
        step(
            QStringLiteral("close the window"), [] { return true; },
            [this] { QMetaObject::invokeMethod(window(), "close", Qt::QueuedConnection); });
        step(
            QStringLiteral("closing dialog"), [this] { return isOpen("closingDialog"); },
            [this] {
                line(QStringLiteral("OK closing dialog shown"));
                line(QStringLiteral("DONE"));
                m_done = true;
            });
    }

    void planFirstStart() {
        step(
            QStringLiteral("splash first"),
            [this] { return splashShown() || (window() && window()->isVisible()); },
            [this] { check(splashShown(), QStringLiteral("the splash shows before the window")); });
        step(
            QStringLiteral("window up"), [this] { return window() && window()->isVisible(); }, [] {});
        step(
            QStringLiteral("first dialog"),
            [this] { return isOpen("newProjectDialog") || isOpen("launchProjectDialog"); },
            [this] {
                check(isOpen("newProjectDialog") && !isOpen("launchProjectDialog"),
                      QStringLiteral("a new user gets the new-project dialog"));
            });
        pause(600);
        step(
            QStringLiteral("shot"), [] { return true; },
            [this] { shot(QStringLiteral("new_project_dialog.png")); });
        createProjectSteps(QStringLiteral("SmokeProject"), 3);
        step(
            QStringLiteral("project window (title, project header, tool bar)"),
            [this] { return projectWindowShown(QStringLiteral("SmokeProject")); },
            [this] {
                checkProjectWindow();
                check(recentNamesFromMenu().isEmpty(),
                      QStringLiteral("recent projects leave out the open project"));
                // A second project, from the menu.
                QMetaObject::invokeMethod(obj("mainMenu"), "newProject");
            });
        createProjectSteps(QStringLiteral("Second_Take-2"), 2);
        step(
            QStringLiteral("recent menu"), [] { return true; },
            [this] {
                const QStringList names = recentNamesFromMenu();
                check(names == QStringList{QStringLiteral("SmokeProject")},
                      QStringLiteral("recent projects: [%1]").arg(names.join(QStringLiteral(", "))));
            });
        pause(800);
        step(
            QStringLiteral("shot"), [] { return true; },
            [this] {
                shot(QStringLiteral("project_window.png"));
                QMetaObject::invokeMethod(obj("fileMenu"), "open");
                QMetaObject::invokeMethod(obj("recentMenu"), "open");
            });
        pause(600);
        step(
            QStringLiteral("menu shot"), [] { return true; },
            [this] {
                shot(QStringLiteral("file_menu.png"));
                QMetaObject::invokeMethod(obj("recentMenu"), "close");
                QMetaObject::invokeMethod(obj("fileMenu"), "close");
            });
        pause(400);
        closingSteps();
    }

    void planSecondStart() {
        step(
            QStringLiteral("first dialog"),
            [this] { return isOpen("newProjectDialog") || isOpen("launchProjectDialog"); },
            [this] {
                check(isOpen("launchProjectDialog") && !isOpen("newProjectDialog"),
                      QStringLiteral("known projects bring the launch dialog"));
                QObject* list = obj("projectList");
                check(
                    list && list->property("count").toInt() == 2,
                    QStringLiteral("launch list rows: %1").arg(list ? list->property("count").toInt() : -1));
            });
        pause(600);
        step(
            QStringLiteral("shot"), [] { return true; }, [this] { shot(QStringLiteral("launch_dialog.png")); });
        // A listed project whose folder is gone by the time it is chosen: the warning says so and the
        // list is back under it.
        step(
            QStringLiteral("a listed project chosen after its folder went"), [] { return true; },
            [this] {
                moveProjectAway(QStringLiteral("Second_Take-2"));
                call(obj("launchProjectDialog"), "chooseProject", QStringLiteral("Second_Take-2"));
            });
        step(
            QStringLiteral("warning of the missing project"),
            [this] { return isOpen("globalWarningDialog") && prop("launchProjectDialog", "visible").toBool(); },
            [this] {
                check(warningText() == QLatin1String("Project Second_Take-2 not found"),
                      QStringLiteral("warning: '%1'").arg(warningText()));
                check(!title().contains(QLatin1String("Second_Take-2")),
                      QStringLiteral("no project opened: '%1'").arg(title()));
            });
        pause(600);
        step(
            QStringLiteral("shot"), [] { return true; },
            [this] {
                shot(QStringLiteral("launch_dialog_project_missing.png"));
                QMetaObject::invokeMethod(obj("globalWarningDialog"), "close");
                moveProjectBack(QStringLiteral("Second_Take-2"));
            });
        step(
            QStringLiteral("the list again"),
            [this] { return !prop("globalWarningDialog", "visible").toBool() && isOpen("launchProjectDialog"); },
            [this] { call(obj("launchProjectDialog"), "chooseProject", QStringLiteral("SmokeProject")); });
        step(
            QStringLiteral("recent project open (title, project header, tool bar)"),
            [this] { return projectWindowShown(QStringLiteral("SmokeProject")); },
            [this] {
                check(!isOpen("launchProjectDialog"), QStringLiteral("the launch dialog closed"));
                checkProjectWindow();
                // The first start stored the split positions it had (the preferred ones).
                const double share = prop("leftPane", "width").toDouble() / window()->width();
                check(share > 0.19 && share < 0.21,
                      QStringLiteral("left column restored at %1 of the width").arg(share));
                shot(QStringLiteral("project_window_second_start.png"));
            });
        step(
            QStringLiteral("driver warning"), [this] { return isOpen("globalWarningDialog"); },
            [this] { QMetaObject::invokeMethod(obj("globalWarningDialog"), "close"); });
        step(
            QStringLiteral("recent menu"), [this] { return !isOpen("globalWarningDialog"); },
            [this] {
                const QStringList names = recentNamesFromMenu();
                check(names == QStringList{QStringLiteral("Second_Take-2")},
                      QStringLiteral("recent projects: [%1]").arg(names.join(QStringLiteral(", "))));
                // The same from the recent projects menu, with a project open: it stays open. The menu
                // reads the projects folder as it opens, so the folder goes once the menu is shown.
                QMetaObject::invokeMethod(obj("fileMenu"), "open");
                QMetaObject::invokeMethod(obj("recentMenu"), "open");
            });
        step(
            QStringLiteral("recent menu open"),
            [this] {
                auto* item = qobject_cast<QQuickItem*>(obj("recent_Second_Take-2"));
                return isOpen("recentMenu") && item && item->isVisible() && item->width() > 0;
            },
            [this] {
                moveProjectAway(QStringLiteral("Second_Take-2"));
                xClick(qobject_cast<QQuickItem*>(obj("recent_Second_Take-2")),
                       QStringLiteral("the menu item Second_Take-2"));
            });
        step(
            QStringLiteral("warning of the missing project, from the menu"),
            [this] { return isOpen("globalWarningDialog"); },
            [this] {
                check(warningText() == QLatin1String("Project Second_Take-2 not found"),
                      QStringLiteral("warning: '%1'").arg(warningText()));
                check(title() == projectTitle(QStringLiteral("SmokeProject")),
                      QStringLiteral("the open project stays: '%1'").arg(title()));
                QMetaObject::invokeMethod(obj("globalWarningDialog"), "close");
                moveProjectBack(QStringLiteral("Second_Take-2"));
            });
        step(
            QStringLiteral("warning closed"), [this] { return !prop("globalWarningDialog", "visible").toBool(); },
            [] {});
        closingSteps();
    }

    // A project's folder moved out of the projects folder and back, as a user might do meanwhile.
    static QString projectsDir() { return QDir::homePath() + QStringLiteral("/vornia/projects"); }
    void moveProjectAway(const QString& name) {
        check(QDir().rename(projectsDir() + QLatin1Char('/') + name, QDir::homePath() + QStringLiteral("/away_") + name),
              QStringLiteral("project folder %1 moved away").arg(name));
    }
    void moveProjectBack(const QString& name) {
        check(QDir().rename(QDir::homePath() + QStringLiteral("/away_") + name, projectsDir() + QLatin1Char('/') + name),
              QStringLiteral("project folder %1 moved back").arg(name));
    }
};

void installDriver() {
    if (qEnvironmentVariableIsSet("VORN_SMOKE_SCENARIO"))
        new SmokeDriver(); // a child of the application object
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installDriver)
