#include "callscreen_test.h"
#include <QtTest>
class TestStats : public CallScreenTest { Q_OBJECT };
QTEST_MAIN(TestStats)
#include "tst_stats.moc"
