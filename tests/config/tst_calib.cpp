#include <QTest>
class TestCalib : public QObject {
    Q_OBJECT
};
QTEST_GUILESS_MAIN(TestCalib)
#include "tst_calib.moc"
