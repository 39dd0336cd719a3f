#pragma once
// Turns result animations into QML scenes for the shared 3D scene, as QML sees it. The conversion is not
// part of this build yet: every request answers with an empty path (a failed conversion), and the log says
// once that it is not available yet. Finding objects by class works already.

#include "UnavailableNotice.h"

#include <QObject>
#include <QString>

class McScene3dService : public QObject {
    Q_OBJECT
public:
    static McScene3dService* Instance();
    explicit McScene3dService(QObject* parent = nullptr);

    Q_INVOKABLE void genQmlAnimationFilesFromGlb(const QString& glbAnimPath);
    // Depth-first pre-order from rootObj itself; the class name only has to start with className, so
    // QML-derived classes (whose names carry a suffix) are found too.
    Q_INVOKABLE QObject* findObjectByClass(QObject* rootObj, const QString& className) const;

signals:
    void qmlAnimationGenerated(const QString& qmlPath);

private:
    vorn::UnavailableNotice m_notice{"The 3D result scene conversion (McScene3dService)"};
};
