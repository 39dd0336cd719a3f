// Makes the demonstration project in the current home folder: a calibration take and two action takes
// of four cameras, their footage generated here (a moving figure on a grid, seen from four sides), each
// imported through the project manager as the application imports dropped videos. A home that already
// holds the demonstration project is left as it is.
//
//   vornia-demo-setup FOOTAGE_DIR

#include "CameraModels.h"
#include "Log.h"
#include "McAppManager.h"
#include "McContext.h"
#include "McProject.h"
#include "McProjectManager.h"
#include "McTake.h"
#include "Paths.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <cmath>
#include <cstdio>

namespace {

const QString ProjectName = QStringLiteral("Demo");
constexpr int Cameras = 4;
// Forty frames at 10 frames a second make clips of four seconds. The walk below divides its circle
// by Frames, so the figure goes round exactly once whatever the count.
constexpr int Width = 1280, Height = 720, Fps = 10, Frames = 40;

// One camera's view of a figure walking a circle on a floor grid; the clap of the calibration take is a
// white flash at frame 5.
bool writeFootage(const QString& path, int camera, bool flash) {
    cv::VideoWriter writer;
    if (!writer.open(QFile::encodeName(path).toStdString(), cv::CAP_FFMPEG,
                     cv::VideoWriter::fourcc('m', 'p', '4', 'v'), Fps, cv::Size(Width, Height)))
        return false;
    // Each camera is a quarter turn further round the circle, so the four clips show the same walk
    // with the phase shifted by 0, 90, 180 and 270 degrees.
    const double view = camera * M_PI / 2;
    for (int f = 0; f < Frames; ++f) {
        cv::Mat frame(Height, Width, CV_8UC3, cv::Scalar(40, 40, 40));
        // The lines fan out from the horizon to give depth: the distance from the centre is
        // tripled at the bottom edge. x = 640 stays at 640, while x = 0 ends at -1280, outside the
        // picture, where OpenCV clips it.
        for (int x = 0; x <= Width; x += 80)
            cv::line(frame, {x, Height / 2}, {Width / 2 + (x - Width / 2) * 3, Height}, {90, 90, 90}, 1);
        for (int y = Height / 2; y <= Height; y += 40)
            cv::line(frame, {0, y}, {Width, y}, {90, 90, 90}, 1);
        // For camera 0, frame 0 gives a = 0 and the figure stands at (940, 540). Frame 10 gives a
        // quarter turn and (640, 600), lower in the picture and so nearer to the viewer.
        const double a = f * 2 * M_PI / Frames + view;
        const int cx = Width / 2 + int(300 * std::cos(a));
        const int feet = Height * 3 / 4 + int(60 * std::sin(a));
        const cv::Scalar body(60, 180, 240);
        cv::circle(frame, {cx, feet - 170}, 22, body, cv::FILLED);
        cv::line(frame, {cx, feet - 148}, {cx, feet - 70}, body, 8);
        // The legs take the swing with opposite signs, and so do the arms. A full stride lasts
        // about 7.9 frames (2 pi / 0.8).
        const int swing = int(25 * std::sin(f * 0.8));
        cv::line(frame, {cx, feet - 70}, {cx - swing, feet}, body, 8);
        cv::line(frame, {cx, feet - 70}, {cx + swing, feet}, body, 8);
        cv::line(frame, {cx, feet - 130}, {cx - 40, feet - 90 + swing}, body, 6);
        cv::line(frame, {cx, feet - 130}, {cx + 40, feet - 90 - swing}, body, 6);
        cv::putText(frame, QStringLiteral("cam%1").arg(camera + 1, 2, 10, QChar('0')).toStdString(), {20, 40},
                    cv::FONT_HERSHEY_SIMPLEX, 1.0, {220, 220, 220}, 2);
        // The flash comes after all drawing, so it covers the label too. It falls on the same
        // frame in all four clips, half a second in, which gives them a common moment.
        if (flash && f == 5)
            frame.setTo(cv::Scalar(255, 255, 255));
        writer.write(frame);
    }
    // The container is only completed on release, so the size is read after it.
    writer.release();
    return QFileInfo(path).size() > 0;
}

// Imports the take's four videos into it; false (with the reason printed) when any is refused.
bool importTake(McProjectManager* manager, const QString& type, const QString& name, const QString& footage) {
    // The type decides more than the take's kind: "Extrinsic" also asks for the flash in the
    // footage.
    McTake* take = manager->createTake({{"takeType", type}, {"takeName", name}});
    if (!take) {
        std::fprintf(stderr, "demo: cannot create the take %s\n", qPrintable(name));
        return false;
    }
    // importTakeVideos is given paths but no take, so the new take is loaded before it is called.
    manager->loadTake(take->getTakeId());
    QStringList paths;
    for (int c = 0; c < Cameras; ++c) {
        const QString path =
            QDir(footage).filePath(QStringLiteral("%1_cam%2.mp4").arg(name).arg(c + 1, 2, 10, QChar('0')));
        // The name comes out as walk_cam01.mp4, for example. Footage that is already in the folder
        // is imported as it is, so a second run after a failure does not draw it again.
        if (!QFileInfo::exists(path) && !writeFootage(path, c, type == QLatin1String("Extrinsic"))) {
            std::fprintf(stderr, "demo: cannot write %s\n", qPrintable(path));
            return false;
        }
        paths << path;
    }
    bool ok = true;
    QEventLoop loop;
    // The slots are connected before the import starts so that no signal is missed. The loop is
    // their context object: when it goes out of scope the connections end, and the next take's
    // signals cannot reach these dead locals.
    QObject::connect(manager, &McProjectManager::takeVideoAddFailed, &loop,
                     [&](const QString&, const QString& video, const QString& msg) {
                         std::fprintf(stderr, "demo: %s refused: %s\n", qPrintable(video), qPrintable(msg));
                         ok = false;
                     });
    QObject::connect(manager, &McProjectManager::takeVideoAddProgressChanged, &loop,
                     [&](const QString&, const QString& status, int, const QString&) {
                         // A refused video only clears ok. The wait goes on until the import as a
                         // whole reports its end.
                         if (status == QLatin1String("COMPLETED") || status == QLatin1String("FAILED"))
                             loop.quit();
                     });
    // Two minutes bound the wait should no final status arrive. The timer too is tied to the loop
    // and dies with it.
    QTimer::singleShot(120000, &loop, [&] {
        std::fprintf(stderr, "demo: the import of %s did not finish\n", qPrintable(name));
        ok = false;
        loop.quit();
    });
    manager->importTakeVideos(paths);
    loop.exec();
    // The count also catches a video that is missing from the take without a failure having been
    // signalled.
    return ok && take->getNumVideos() == Cameras;
}

} // namespace

// Returns 0 when the project was made or is already there, 1 when a step failed and 2 for wrong
// usage.
int main(int argc, char** argv) {
    // Qt reads the platform when the application object is built, so this comes first. The
    // offscreen platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Qt derives its standard paths and settings from these names, so they are set before any
    // project path is asked for.
    QGuiApplication::setOrganizationName(QStringLiteral("Vornia"));
    QGuiApplication::setApplicationName(QStringLiteral("Vornia"));
    if (argc != 2) {
        std::fprintf(stderr, "usage: vornia-demo-setup FOOTAGE_DIR\n");
        return 2;
    }
    const QString footage = QString::fromLocal8Bit(argv[1]);
    if (QFileInfo::exists(vorn::getProjectDir(ProjectName))) {
        std::printf("demo: the project %s is there already (%s)\n", qPrintable(ProjectName),
                    qPrintable(vorn::getProjectDir(ProjectName)));
        return 0;
    }
    if (!QDir().mkpath(footage)) {
        std::fprintf(stderr, "demo: cannot make %s\n", qPrintable(footage));
        return 1;
    }
    CameraModels::Instance();
    McContext::Instance();
    McAppManager* appManager = McAppManager::Instance();
    McProjectManager* manager = McProjectManager::Instance();
    manager->initialize();
    if (!appManager->createProject({{"projectName", ProjectName},
                                    {"cameraType", "webcam_720p"},
                                    {"cameraNumber", Cameras},
                                    {"runMode", "Local"}})) {
        std::fprintf(stderr, "demo: the project could not be made (see the log in %s)\n",
                     qPrintable(vorn::getLogDir()));
        return 1;
    }
    // The chain stops at the first take that fails, and the later ones are not created.
    const bool ok = importTake(manager, "Extrinsic", "calibration", footage) &&
                    importTake(manager, "Action", "walk", footage) &&
                    importTake(manager, "Action", "jump", footage);
    if (McProject* p = McContext::Instance()->getProject())
        p->save();
    if (!ok) {
        // A half-made demonstration project would be taken for a whole one next time.
        McContext::Instance()->updateActiveProject(nullptr);
        // The context has let go of the project by now, so it does not point at a folder that is
        // gone. The footage folder stays.
        QDir(vorn::getProjectDir(ProjectName)).removeRecursively();
        return 1;
    }
    std::printf("demo: project %s made in %s\n", qPrintable(ProjectName),
                qPrintable(vorn::getProjectDir(ProjectName)));
    return 0;
}
