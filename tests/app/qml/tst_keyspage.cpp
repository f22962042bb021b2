#include <QtTest>
class TestKeysPage : public QObject { Q_OBJECT };
QTEST_MAIN(TestKeysPage)
#include "tst_keyspage.moc"
