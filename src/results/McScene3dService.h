#pragma once
// Turns result animations (GLB files) into QML scenes that the shared 3D scene loads at run time. Qt
// Quick 3D cannot animate a GLB by itself, so each file is converted once by Qt's asset tool and the
// result kept in a cache folder named by the SHA-256 of the file's bytes; a later request for the same
// content is answered from the cache. Conversions run on the thread pool, one task per request; two
// requests for the same content wait for each other, so the tool runs once for them.

#include <QObject>
#include <QString>

class McScene3dService : public QObject {
    Q_OBJECT
public:
    static McScene3dService* Instance();
    explicit McScene3dService(QObject* parent = nullptr);

    // Starts one conversion and returns at once; the answer is one qmlAnimationGenerated signal.
    Q_INVOKABLE void genQmlAnimationFilesFromGlb(const QString& glbAnimPath);
    // Depth-first pre-order from rootObj itself; the class name only has to start with className, so
    // QML-derived classes (whose names carry a suffix) are found too.
    Q_INVOKABLE QObject* findObjectByClass(QObject* rootObj, const QString& className) const;

    // The conversion tool: by default the one of the Qt installation in use (empty: located then).
    void setBalsamPath(const QString& path) { m_balsamPath = path; }
    // The cache root: by default "qml_animations" of the temporary folder.
    void setCacheRoot(const QString& path) { m_cacheRoot = path; }

    // balsam of the Qt installation the application uses, or "" when it is not there.
    static QString locateBalsam();
    // One conversion, on the calling thread: the file URL of the generated QML file. Throws VornError.
    static QString convertGlb(const QString& glbAnimPath, const QString& balsamPath,
                              const QString& cacheRoot);
    // Lower-case hexadecimal SHA-256 of a file's bytes, read in blocks of 4096 bytes. Throws FileError.
    static QString fileSha256(const QString& path);

signals:
    void qmlAnimationGenerated(const QString& qmlPath);
    // The same answer together with the GLB path it answers, emitted just before it: the scene takes
    // only answers to what it asked for since its last reset, so that a conversion still running for
    // the previous take never shows up in the next one.
    void qmlAnimationGeneratedFor(const QString& glbAnimPath, const QString& qmlPath);

private:
    QString m_balsamPath;
    QString m_cacheRoot;
};
