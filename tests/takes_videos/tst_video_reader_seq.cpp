// Reading in sequence and seeking with the libav reader, on fixture videos of the usual codecs: every
// frame read is the one its position names (the frame numbers are drawn in the pixels), forwards,
// backwards and across a change of the decoder's thread count.
#include "VideoFileReader.h"
#include "VideoFixture.h"

#include <QTemporaryDir>
#include <QTest>

#include <opencv2/core.hpp>

using namespace vorn::test;

class TestVideoReaderSeq : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void seekAndRead_data();
    void seekAndRead();

private:
    QTemporaryDir m_dir;
};

void TestVideoReaderSeq::initTestCase() {
    QVERIFY(m_dir.isValid());
}

void TestVideoReaderSeq::seekAndRead_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("fourcc");
    QTest::addRow("mp4v") << "v.mp4"
                          << "mp4v";
    QTest::addRow("h264 mp4") << "h.mp4"
                              << "avc1";
    QTest::addRow("h264 mkv") << "h.mkv"
                              << "X264";
    QTest::addRow("mjpeg avi") << "m.avi"
                               << "MJPG";
}

void TestVideoReaderSeq::seekAndRead() {
    QFETCH(QString, file);
    QFETCH(QString, fourcc);
    VideoParams p;
    p.width = 128;
    p.height = 96;
    p.frames = 200;
    p.fourcc = fourcc.toStdString();
    const QString path = m_dir.filePath(file);
    QVERIFY(writeVideo(path, p));

    VideoFileReader r;
    QVERIFY(r.open(path));
    cv::Mat bgr;
    // From the start without a seek.
    for (int i = 0; i < 3; ++i) {
        QVERIFY(r.readFrame(bgr));
        QCOMPARE(frameIndexOf(bgr), i);
    }
    QCOMPARE(r.nextFrameIndex(), 3LL);
    // Forwards, backwards, to the first and the last frame.
    for (int target : {150, 13, 0, 199, 1, 120, 119}) {
        QVERIFY(r.seekFrame(target));
        QVERIFY(r.readFrame(bgr));
        QCOMPARE(frameIndexOf(bgr), target);
        if (target < 199) {
            QVERIFY(r.readFrame(bgr));
            QCOMPARE(frameIndexOf(bgr), target + 1);
        } else {
            QVERIFY(!r.readFrame(bgr));
        }
    }
    // Positions in ms round to the nearest frame, as the capture's do.
    QVERIFY(r.seekMs(400));
    QVERIFY(r.readFrame(bgr));
    QCOMPARE(frameIndexOf(bgr), 12);
    QVERIFY(r.seekMs(1000.0 / 30 * 50 - 10));
    QVERIFY(r.readFrame(bgr));
    QCOMPARE(frameIndexOf(bgr), 50);
    // Another thread count keeps the position.
    QVERIFY(r.openDecoder(4));
    QCOMPARE(r.decoderThreads(), 4);
    QVERIFY(r.readFrame(bgr));
    QCOMPARE(frameIndexOf(bgr), 51);
    // Beyond the end there is no frame.
    QVERIFY(!r.seekFrame(200));
    QVERIFY(!r.readFrame(bgr));
    QVERIFY(r.seekFrame(5));
    QVERIFY(r.readFrame(bgr));
    QCOMPARE(frameIndexOf(bgr), 5);
}

QTEST_GUILESS_MAIN(TestVideoReaderSeq)
#include "tst_video_reader_seq.moc"
