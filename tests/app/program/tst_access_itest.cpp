// The activation screen of a fresh install in the real program, on an X
// server of its own with the accessibility bus of its session, as a
// keyboard user and a screen reader meet it: Tab (real X keys) stops only
// on what the activation card shows, each stop in the window, never on
// the rail or the number field under the card; and "Activate with
// Sulvan", pressed through the accessibility tree, starts the activation.
#include "atspi_tree.h"
#include "desktop_services.h"
#include "program_run.h"
#include "program_screen.h"

#include <QtTest>

namespace {

constexpr int startMs = 60000;
constexpr int stepMs = 20000;
const QString mainTitle = QStringLiteral("Sulvan Ilo");
/* The program's name on the accessibility bus. */
const QString programName = QStringLiteral("sv-ilo");

} // namespace

class TestAccess : public QObject
{
	Q_OBJECT

private slots:
	void activationByKeysAndThroughTheTree();

private:
	/* The object that has the keyboard focus under root; none when no
	 * object has it. */
	std::optional<AtspiObject> focused(const AtspiObject &root) const;
	/* The object of that name under root. */
	std::optional<AtspiObject> named(const AtspiObject &root, const QString &name) const;

	AtspiTree tree_;
};

std::optional<AtspiObject> TestAccess::focused(const AtspiObject &root) const
{
	return tree_.find(root, [this](const AtspiObject &o) {
		return tree_.hasState(o, AtspiTree::focusedState);
	});
}

std::optional<AtspiObject> TestAccess::named(const AtspiObject &root, const QString &name) const
{
	return tree_.find(root, [&](const AtspiObject &o) { return tree_.name(o) == name; });
}

void TestAccess::activationByKeysAndThroughTheTree()
{
	DesktopServices desktop;
	QVERIFY(desktop.ready());
	QVERIFY(tree_.connected());
	ProgramHome home(ProgramHome::Setup::Empty);
	home.setVariable("LANG", "en_CA.UTF-8");
	home.setVariable("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
	Program program(home, {});
	QTRY_VERIFY_WITH_TIMEOUT(home.count("probe setup-choice") > 0, startMs);
	std::optional<AtspiObject> app;
	QTRY_VERIFY2_WITH_TIMEOUT((app = tree_.application(programName)).has_value(),
				  qPrintable(tree_.applications().join(", ")), startMs);
	QTRY_VERIFY_WITH_TIMEOUT(named(*app, "Activate with Sulvan").has_value(), stepMs);

	const QList<AtspiObject> windows = tree_.children(*app);
	QVERIFY(!windows.isEmpty());
	const QRect window = tree_.extents(windows.first());

	/* Tab from the window's start, once round: the card's controls only,
	 * each within the window. */
	const QStringList covered{"Keypad", "Contacts", "Keys", "History", "Settings", "Number or name"};
	QStringList stops;
	std::optional<AtspiObject> last;
	for (int step = 0; step < 20; ++step) {
		QVERIFY(keyInWindow(mainTitle, "Tab"));
		std::optional<AtspiObject> now;
		QTRY_VERIFY_WITH_TIMEOUT((now = focused(*app)).has_value() && now != last, stepMs);
		const QString name = tree_.name(*now);
		if (!stops.isEmpty() && name == stops.first())
			break;
		stops << name;
		last = now;
		QVERIFY2(!covered.contains(name), qPrintable(stops.join(", ")));
		QVERIFY2(window.contains(tree_.extents(*now)), qPrintable(name + " out of the window"));
	}
	QVERIFY2(stops.contains("Activate with Sulvan"), qPrintable(stops.join(", ")));

	/* Pressed through the tree, as a screen reader presses it. */
	const std::optional<AtspiObject> activate = named(*app, "Activate with Sulvan");
	QVERIFY(activate);
	QVERIFY(tree_.doAction(*activate, "Press"));
	QTRY_VERIFY_WITH_TIMEOUT(home.count("probe setup-signin") > 0, stepMs);
	QTRY_VERIFY_WITH_TIMEOUT(named(*app, "Copy code").has_value(), stepMs);
}

QTEST_MAIN(TestAccess)
#include "tst_access_itest.moc"
