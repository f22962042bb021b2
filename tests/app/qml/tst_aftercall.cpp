#include <QtTest>
class TestAfterCall : public QObject { Q_OBJECT };
QTEST_MAIN(TestAfterCall)
#include "tst_aftercall.moc"
